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
  if (answers.size() <= ANSWER_MAX)
    return;
  // A child that does not read its answers loses the oldest ones, whole: the
  // queue starts again at an answer's ESC.
  size_t cut = answers.find('\033', answers.size() - ANSWER_MAX);
  answers.erase(0, cut == std::string::npos ? answers.size() - ANSWER_MAX : cut);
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
