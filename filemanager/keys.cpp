// The key table: {key, action} rows searched from first to last.
#include "zaq.h"

#include <curses.h>
#include <cstdio>

namespace {
// Maps curses key codes and control characters to the actions that the main loop carries out. ctrl
// turns a character into its control code, so 'A' (65) becomes 1 and ']' (93) becomes 29. A lookup
// walks the rows from the top and takes the first match, so a key repeated further down has no
// effect there. check_key_table walks the same rows to report such repeats.
constexpr int32_t ctrl(char c) { return c - 64; }
} // namespace

// KEY_TABLE_ROWS must follow every row added or removed: too many rows do not compile, and missing
// ones are filled with key 0 and action 0. Start-up calls nonl, so Enter arrives as ctrl('M') and
// opens, while ctrl('J') is a separate key that selects.
const KeyMapping key_table[KEY_TABLE_ROWS] = {
  {KEY_LEFT, ACT_PARENT}, {'h', ACT_PARENT},
  {KEY_ENTER, ACT_OPEN}, {ctrl('M'), ACT_OPEN},
  {KEY_RIGHT, ACT_STEP_IN}, {'l', ACT_STEP_IN},
  {'j', ACT_DOWN}, {KEY_DOWN, ACT_DOWN},
  {'k', ACT_UP}, {KEY_UP, ACT_UP},
  {KEY_NPAGE, ACT_PAGE_DOWN},
  {KEY_PPAGE, ACT_PAGE_UP},
  {ctrl('D'), ACT_HALF_PAGE_DOWN},
  {ctrl('U'), ACT_HALF_PAGE_UP},
  {KEY_HOME, ACT_TOP}, {'g', ACT_TOP}, {ctrl('A'), ACT_TOP},
  {KEY_END, ACT_BOTTOM}, {'G', ACT_BOTTOM}, {ctrl('E'), ACT_BOTTOM},
  {'\'', ACT_JUMP_FIRST},
  {'~', ACT_GO_HOME},
  {'@', ACT_GO_START_DIR},
  {'-', ACT_GO_PREVIOUS_DIR},
  {'`', ACT_GO_ROOT},
  {'b', ACT_BOOKMARK}, {ctrl('_'), ACT_BOOKMARK},
  {'c', ACT_REMOTE_MOUNT},
  {ctrl('I'), ACT_NEXT_CONTEXT},
  {KEY_BTAB, ACT_PREVIOUS_CONTEXT},
  {'1', ACT_CONTEXT_1}, {'2', ACT_CONTEXT_2}, {'3', ACT_CONTEXT_3}, {'4', ACT_CONTEXT_4},
  {',', ACT_MARK_DIR},
  {'/', ACT_FILTER},
  {ctrl('N'), ACT_TYPE_TO_NAV},
  {'.', ACT_TOGGLE_HIDDEN},
  {'d', ACT_TOGGLE_DETAIL},
  {'f', ACT_FILE_STATS}, {ctrl('F'), ACT_FILE_STATS},
  {'*', ACT_TOGGLE_EXEC},
  {'z', ACT_ARCHIVE},
  {'t', ACT_SORT_MENU}, {ctrl('T'), ACT_SORT_MENU},
  {ctrl('L'), ACT_RELOAD},
  {ctrl('J'), ACT_SELECT_TOGGLE}, {' ', ACT_SELECT_TOGGLE},
  {'m', ACT_SELECT_RANGE},
  {'a', ACT_SELECT_ALL},
  {'A', ACT_INVERT_SELECTION},
  {'E', ACT_EDIT_SELECTION},
  {'p', ACT_COPY_HERE}, {ctrl('P'), ACT_COPY_HERE},
  {'v', ACT_MOVE_HERE}, {ctrl('V'), ACT_MOVE_HERE},
  {'w', ACT_COPY_MOVE_AS}, {ctrl('W'), ACT_COPY_MOVE_AS},
  {'x', ACT_DELETE}, {ctrl('X'), ACT_DELETE},
  {'o', ACT_OPEN_WITH}, {ctrl('O'), ACT_OPEN_WITH},
  {'n', ACT_NEW_ENTRY},
  {ctrl('R'), ACT_RENAME},
  {'r', ACT_BATCH_RENAME},
  {'u', ACT_UNMOUNT},
  {'?', ACT_HELP},
  {'+', ACT_AUTO_ADVANCE},
  {'e', ACT_EDIT_FILE},
  {';', ACT_PLUGIN},
  {'!', ACT_SHELL}, {ctrl(']'), ACT_SHELL},
  {'=', ACT_LAUNCH},
  {']', ACT_PROMPT},
  {'0', ACT_LOCK},
  {'s', ACT_SESSION},
  {'>', ACT_EXPORT_LIST},
  {'T', ACT_TIME_TYPE},
  {'q', ACT_QUIT_CONTEXT},
  {ctrl('G'), ACT_QUIT_CD},
  {ctrl('Q'), ACT_QUIT},
  {'Q', ACT_QUIT_STATUS},
};

// Option -K: every row whose key already appeared in an earlier row.
int check_key_table()
{
  // Each row is compared only with those above it, and the break reports it once however many of
  // them match.
  for (int i = 0; i < KEY_TABLE_ROWS; i++)
    for (int j = 0; j < i; j++)
      if (key_table[j].key == key_table[i].key) {
        // keyname can return null for a code it does not know, which must not reach the %s.
        const char *name = keyname(key_table[i].key);
        fprintf(stderr, "key collision! [%s]\n", name ? name : "?");
        break;
      }
  return 0;
}
