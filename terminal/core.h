// Everything of lumo's terminal core in one include.
#pragma once

#include "fail.h"
#include "interp.h"
#include "screen.h"
#include "seam.h"
#include "selection.h"
