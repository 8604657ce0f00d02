// Selection and file-operation actions of the main loop.
#include "zaq.h"

#include <cerrno>
#include <cstring>
#include <curses.h>

Next act_select_toggle()
{
  if (entry_count == 0)
    return Next::NoChange;
  begin_selection();
  process_flags.range_pending = 0;
  DirEntry &e = entries[cursor];
  // A path that does not fit would be cut into the path of another entry.
  if (strlen(loop.path) + e.name_len >= PATH_SIZE)
    return loop_message(strerror(ENAMETOOLONG));
  mark_selected_lazily(&e, loop.path);
  size_t length = join_path(loop.path, e.name, scan_buffer);
  e.flags ^= ENTRY_SELECTED;
  e.flags |= ENTRY_SEL_CHECKED;
  if (e.flags & ENTRY_SELECTED) {
    selection.count++;
    append_selection(scan_buffer, length);
    rewrite_selection_file();
  } else {
    selection.count--;
    remove_from_selection(length);
  }
  selection_sync();
  if (!process_flags.no_auto_proceed && !process_flags.pick_mode && cursor != entry_count - 1) {
    place_cursor(cursor + 1, 0);
    process_flags.cursor_moved = 1;
  }
  return Next::Redraw;
}

Next act_edit_selection()
{
  int result = edit_selection_list();
  if (result > 0) {
    selection_sync();
    if (options.type_to_nav) {
      loop.pending_key = '/';
    } else {
      draw_status_line(loop.path);
      refresh();
    }
    return Next::NoChange;
  }
  return loop_message(result == 0 ? "0 selected" : "failed!");
}
