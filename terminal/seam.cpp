// The outward seam of lumo's terminal core and the queue of answers to the child.
#include "seam.h"

#include <string>

TerminalSeam seam;

namespace {
std::string answers;
}

void queueanswer(const char *bytes, size_t n)
{
  answers.append(bytes, n);
}

bool answerspending()
{
  return !answers.empty();
}

void flushanswers()
{
  if (answers.empty())
    return;
  // Writing may read from the child and queue new answers; those wait for the next round.
  std::string pending;
  pending.swap(answers);
  if (seam.sendtochild)
    seam.sendtochild(pending.data(), pending.size(), 0);
}

void clearanswers()
{
  answers.clear();
}
