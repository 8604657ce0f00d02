// zaq's process-wide state and the functions its files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <csignal>
#include <regex.h>
#include <sys/types.h>

// Paths live in 4096-byte buffers and are cut at 4095 bytes; names at 255.
constexpr size_t PATH_SIZE = 4096;
constexpr size_t NAME_SIZE = 256;

// The option word of the current context. Its layout is fixed: session
// files store it raw, byte 0 first (bit-fields are allocated from the low bit).
struct OptionBits {
  uint32_t type_to_nav : 1;      // byte 0
  uint32_t time_order : 1;
  uint32_t size_order : 1;
  uint32_t apparent_du : 1;
  uint32_t du_order : 1;
  uint32_t ext_order : 1;
  uint32_t show_hidden : 1;
  uint32_t unused0 : 1;
  uint32_t detail : 1;           // byte 1
  uint32_t ctx_active : 1;
  uint32_t reverse : 1;
  uint32_t version_order : 1;
  uint32_t unused1 : 1;
  uint32_t cur_context : 3;
  uint32_t use_selection : 1;    // byte 2
  uint32_t unused2 : 1;
  uint32_t enter_opens : 1;
  uint32_t auto_enter : 1;
  uint32_t hw_cursor : 1;
  uint32_t text_in_editor : 1;
  uint32_t unused3 : 2;
  uint32_t unused4 : 1;          // byte 3
  uint32_t regex_filter : 1;
  uint32_t x_extras : 1;
  uint32_t time_type : 2;
  uint32_t cli_opener : 1;
  uint32_t edit_with_editor : 1;
  uint32_t rollover : 1;
};
static_assert(sizeof(OptionBits) == 4);

// Bytes 00 02 08 90: ctx_active, auto_enter, time_type 2 and rollover.
constexpr uint32_t DEFAULT_OPTIONS = 0x90080200u;
uint32_t option_word(const OptionBits &bits);
OptionBits option_bits(uint32_t word);

// Process-wide state bits, never saved.
struct ProcessFlags {
  uint32_t auto_fifo : 1;
  uint32_t auto_advance : 1;
  uint32_t ctx_attr_on : 1;
  uint32_t dirs_in_ctx_color : 1;
  uint32_t du_ready : 1;
  uint32_t fifo_explore : 1;
  uint32_t no_quit_confirm : 1;
  uint32_t start_on_file : 1;
  uint32_t cursor_moved : 1;
  uint32_t eight_colors : 1;
  uint32_t plugin_quit : 1;
  uint32_t pick_mode : 1;
  uint32_t pipe_made : 1;
  uint32_t persistent_session : 1;
  uint32_t range_pending : 1;
  uint32_t plugin_ctx : 3;
  uint32_t in_plugin_dir : 1;
  uint32_t selection_mode : 1;
  uint32_t no_auto_proceed : 1;
  uint32_t trash_mode : 2;
  uint32_t show_owner : 1;
};

extern OptionBits options;
extern ProcessFlags process_flags;
// Set by signal handlers, so kept out of the bit-fields.
extern volatile sig_atomic_t interrupted;
extern volatile sig_atomic_t terminate_requested;

// ---- start-up state (main.cpp) ----
extern char *config_dir;
extern char *plugins_dir;
extern char *selection_file_path;
extern char start_path[PATH_SIZE];
extern char temp_dir[64];
extern uint8_t temp_len;          // with the NUL
extern const char *home_dir;
extern size_t home_len;
extern const char *opener, *editor, *visual_editor, *pager, *shell;
extern char *fifo_path;
extern int fifo_fd, inotify_fd, dir_watch;
extern regex_t archive_regex;
extern bool archive_compiled;
extern int lock_after;
extern int context_colors[17];
extern bool colors_on;
extern bool curses_on;
extern char cp_command[];         // "cp   -iRp", rewritten in place by -r
extern char mv_command[];

void fatal_exit(int tag);
void leave_curses();
// Builds temp_dir + tail into out; false when the result would be cut.
bool temp_name(char *out, size_t size, const char *tail);
// Opens the preview FIFO, refusing anything but a FIFO of our own.
int open_fifo(const char *path);

// ---- colour texts (colours.cpp) ----
bool parse_file_colours(const char *text, int colours[17]);
bool parse_context_colours(const char *text, bool eight, int context[5], int colours[17]);

// ---- path helpers (paths.cpp) ----
size_t join_path(const char *dir, const char *name, char *out);
const char *base_name(const char *path);
void cut_to_dir(char *path);
size_t copy_bounded(char *dst, const char *src, size_t size);
bool ends_with(const char *text, const char *suffix);
char *dup_string(const char *text);
int abbreviate_home(char *path, char *saved);
bool home_prefix(const char *path);
size_t home_length();             // HOME without trailing slashes; 0 when unusable
int can_open_dir(const char *path);
bool create_tree(const char *path, bool as_directory);
// A path from the environment made absolute against the working directory, so that
// it names the same file after zaq changes directory; the result is allocated.
char *absolute_path(const char *path);

// ---- directory model (model.cpp) ----
constexpr uint8_t ENTRY_DIR = 0x01;
constexpr uint8_t ENTRY_HARDLINK = 0x02;
constexpr uint8_t ENTRY_ORPHAN = 0x04;
constexpr uint8_t ENTRY_MISSING = 0x08;
constexpr uint8_t ENTRY_SELECTED = 0x10;
constexpr uint8_t ENTRY_SEL_CHECKED = 0x20;

struct DirEntry {
  char *name;
  int64_t sec;
  uint32_t nsec;
  uint32_t mode;
  int64_t size;
  uint64_t blocks : 40;
  uint64_t name_len : 16;
  uint64_t flags : 8;
  uint32_t uid;
  uint32_t gid;
};

constexpr uint64_t BLOCKS_MAX = (uint64_t(1) << 40) - 1;

extern DirEntry *entries;
extern int entry_capacity;
extern int entry_count;
extern int cursor, scroll_top, last_cursor, last_scroll_top;
extern char *name_buffer;
extern size_t name_capacity;
extern uint64_t du_total, du_files;
extern int du_shift;
extern char path_buffer[4608];
extern bool list_mode_sizes;      // list mode keeps a link target's size

using EntryCompare = int (*)(const DirEntry *, const DirEntry *);
using NameCompare = int (*)(const char *, const char *);
using FilterTest = int (*)(const void *, const char *);
extern EntryCompare entry_compare;
extern NameCompare name_compare;
extern FilterTest filter_test;
extern const char *(*substring_search)(const char *, const char *);
const char *search_nocase(const char *text, const char *part);
const char *search_case(const char *text, const char *part);
extern int regex_flags;

bool alloc_model();
void free_model();
int read_directory(const char *path);
int filter_and_sort(const char *text);
void sort_entries();
int compare_entries(const DirEntry *a, const DirEntry *b);
int compare_entries_reversed(const DirEntry *a, const DirEntry *b);
int compare_names_numeric(const char *a, const char *b);
int compare_versions_nocase(const char *a, const char *b);
int match_substring(const void *arg, const char *name);
int match_regex(const void *arg, const char *name);
int find_entry_by_name(const char *name, int count);
void neighbour_name(char *buffer);
int apply_sort_key(int key);
int sort_indicator(char *buffer);
uint64_t saturate_blocks(uint64_t value);

// ---- contexts (the record the main loop works on) ----
struct ViewContext {
  char path[PATH_SIZE];
  char last[PATH_SIZE];
  char name[NAME_SIZE];
  char filter[48];
  uint32_t options;
  uint32_t colour;
};
extern ViewContext contexts[4];

// ---- screen (screen.cpp) ----
extern int screen_lines, screen_cols;
void draw_screen(const char *path);
void draw_entry_line(const DirEntry *entry, int width, bool hovered);
void draw_status_line(const char *path);
void filter_status_line(const char *filter);
void show_message(const char *text);
void show_message_keep_hovered(const char *text, int *pending);
void place_cursor(int index, int no_margin);
const char *format_size(uint64_t bytes);
const char *to_decimal(uint32_t n);
void safe_title_text(const char *in, char *out, size_t size);

// ---- list mode (listmode.cpp) ----
// Reads NUL-separated paths from fd (relative ones against base, else the working
// directory) and builds the tree that shows them; its root, also in list_root, or null.
char *read_path_list(int fd, const char *base);
void remove_list_tree();               // "rm -rf" of the tree; list mode ends
extern char *list_root;
extern char list_prefix[PATH_SIZE];    // the real directory that list_root stands for

// ---- disk-usage workers (du.cpp) ----
// Called about every 100 ms while a disk-usage read waits, before the screen is
// redrawn; the model's test drivers use it to act as the screen does.
extern void (*du_progress)();

// ---- key table and main loop (keys.cpp, loop.cpp) ----
struct KeyMapping {
  int32_t key;
  int32_t action;
};
constexpr int KEY_TABLE_ROWS = 82;
extern const KeyMapping key_table[KEY_TABLE_ROWS];
int check_key_table();
int main_loop(const char *start, const char *session, int plugin);
void write_title(const char *path);

// ---- the shown directory's watch (watch.cpp) ----
void watch_add(const char *path);      // when there is none
void watch_drop();
// Before the directory is read: queued events are covered by the read, and a
// watch that no longer follows the path is let go.
void watch_before_read(const char *path);
bool watch_reports_change();           // the idle tick's look

// ---- entry points of the parts still to be built (unavailable.cpp) ----
struct KeyListItem {
  int32_t key;
  int32_t offset;
};
extern KeyListItem *bookmark_keys, *plugin_keys;
extern uint8_t bookmark_count, plugin_count;
bool parse_key_list(const char *text, KeyListItem **items, uint8_t *count, char **copy);
// A plugin's value (type 2), or a bookmark resolved into out; null when there is none.
const char *lookup_key(KeyListItem *items, char *out, int key, int count, int type);
bool invoke_plugin(char *p_path, const char *value, const char *hovered_name, char *p_name,
                   char *p_last);
void fifo_write_hovered();
void fifo_update(int force);
void not_available(const char *what);

// The user actions the main loop dispatches; 0 means no action is bound.
enum KeyAction : int32_t {
  ACT_NONE,
  ACT_PARENT, ACT_OPEN, ACT_STEP_IN, ACT_DOWN, ACT_UP, ACT_PAGE_DOWN, ACT_PAGE_UP,
  ACT_HALF_PAGE_DOWN, ACT_HALF_PAGE_UP, ACT_TOP, ACT_BOTTOM, ACT_JUMP_FIRST,
  ACT_GO_HOME, ACT_GO_START_DIR, ACT_GO_PREVIOUS_DIR, ACT_GO_ROOT, ACT_BOOKMARK,
  ACT_REMOTE_MOUNT, ACT_NEXT_CONTEXT, ACT_PREVIOUS_CONTEXT, ACT_CONTEXT_1,
  ACT_CONTEXT_2, ACT_CONTEXT_3, ACT_CONTEXT_4, ACT_MARK_DIR, ACT_FILTER,
  ACT_TYPE_TO_NAV, ACT_TOGGLE_HIDDEN, ACT_TOGGLE_DETAIL, ACT_FILE_STATS,
  ACT_TOGGLE_EXEC, ACT_ARCHIVE, ACT_SORT_MENU, ACT_RELOAD, ACT_SELECT_TOGGLE,
  ACT_SELECT_RANGE, ACT_SELECT_ALL, ACT_INVERT_SELECTION, ACT_EDIT_SELECTION,
  ACT_COPY_HERE, ACT_MOVE_HERE, ACT_COPY_MOVE_AS, ACT_DELETE, ACT_OPEN_WITH,
  ACT_NEW_ENTRY, ACT_RENAME, ACT_BATCH_RENAME, ACT_UNMOUNT, ACT_HELP,
  ACT_AUTO_ADVANCE, ACT_EDIT_FILE, ACT_PLUGIN, ACT_SHELL, ACT_LAUNCH, ACT_PROMPT,
  ACT_LOCK, ACT_SESSION, ACT_EXPORT_LIST, ACT_TIME_TYPE, ACT_QUIT_CONTEXT,
  ACT_QUIT_CD, ACT_QUIT, ACT_QUIT_STATUS,
};
static_assert(ACT_QUIT_STATUS == 63);

// ---- the main loop's state that actions in other files share (loop.cpp) ----
enum class Next { EnterDirectory, Redraw, NoChange, Quit };   // Quit: the loop returns 0
struct LoopState {
  char *path, *last_dir, *last_name;   // into the current context
  int pending_key;                     // 0, a key to dispatch next, or '$' (a message is shown)
  bool dir_changed;
  bool key_pushed_back;                // Esc and a key: the key waits for the plugin action
};
extern LoopState loop;
void remember_hovered();
Next loop_message(const char *text);   // message ending: '$' pending, hovered name kept
Next reopen_filter_or(Next next);      // type-to-nav reopens the filter
bool filter_text_set();                // the current context's filter holds text
void clear_filter_text();              // its first character kept in the field's last byte
Next error_message();                  // the system error text as the message ending
bool hovered_path(char *out);          // the hovered entry's path; false when it does not fit
bool write_all(int fd, const void *data, size_t size);
bool read_rest(int fd, std::string &out); // appends the rest of fd and closes it; false on a read error
void check_terminate();                // SIGTERM or SIGHUP arrived: the exit work of a quit, status 0
void exit_work();
extern void (*terminate_work)();       // exit_work, once main has set up

// ---- quitting, help and the shell, launcher, lock and export keys (quit.cpp) ----
extern const char *quit_session;       // the session saved on quitting, or null
// A quit key: the loop's status, or -1 with *next set when the loop goes on.
int act_quit(int action, Next *next);
// A pick given up: nothing is printed, and the pick file, which held the selection
// during the run, is removed when it is a regular file.
void drop_pick();
// The ending "type-to-nav reopens the filter, otherwise the status line is redrawn".
Next filter_or_status_line();
Next act_help();
Next act_shell();
Next act_launch();
Next act_lock();
Next act_export_list();

// ---- plugins (plugins.cpp) ----
extern int plugin_key;                 // the key of -P, used once
Next act_plugin();

// ---- prompts, line editor and filter (prompt.cpp) ----
int ask_key(const char *prompt);
int ask_current_or_selection();
const char *edit_line(const char *initial, const char *prompt);
int live_filter(const char *path, char *hovered_name);
extern char *last_command;
Next act_filter();
Next act_type_to_nav();

// ---- program runner and output capture (runner.cpp) ----
constexpr unsigned SPLIT_WORDS = 0x01;
constexpr unsigned DETACH = 0x02;
constexpr unsigned QUIET = 0x04;
constexpr unsigned SUSPEND_UI = 0x08;
constexpr unsigned WAIT_ENTER = 0x10;
constexpr unsigned WAIT_ON_ERROR = 0x20;
constexpr unsigned QUIET_STDIN = 0x40;
constexpr unsigned OUTPUT_TO_PAGER = 0x80;
constexpr unsigned STDOUT_TO_TTY = 0x100;
constexpr int MAX_WORDS = 6;
int run_program(const char *file, const char *first, const char *second, const char *third,
                unsigned flags);
char *split_command(const char *command, char **words, int *count);
int capture_output(const char *command, const char *first, const char *second, int fd, bool split,
                   bool page);
int run_typed_command(const char *command, const char *name, unsigned flags);
void lock_screen();
// The name of the last temporary file made, for the caller.
extern char temp_file_name[128];
int make_temp_file();
bool run_plugin_file(const char *name, unsigned flags);
void record_file_limit();              // the soft limit of open files at start-up, for children
Next act_prompt();

// ---- the selection (selection.cpp) ----
struct SelectionBuffer {
  char *paths;         // absolute paths, each followed by a NUL, in the order added
  uint32_t used;       // bytes in use with the last NUL; 0 when empty
  uint32_t allocated;
  int32_t count;
};
extern SelectionBuffer selection;
extern char *selection_hint;
extern char scan_buffer[PATH_SIZE + NAME_SIZE];
bool selection_empty();
size_t selection_size();
void append_selection(const char *path, size_t length);
char *find_in_selection(char *from, size_t length);
void remove_from_selection(size_t length);
size_t find_dir_in_selection(const char *dir, bool always);
void write_selection_file(const char *data, size_t length);
void rewrite_selection_file();
size_t write_selection_list(int fd, int *count_out, size_t *bytes_out = nullptr);
void begin_selection();
void select_all_or_invert(size_t prefix_length);
int edit_selection_list();
void rewrite_list_prefix();
void clear_selection();
void drop_selection();
void free_selection();
void selection_changed();              // drops the lookup set
// Whether dir + name (dir with its "/", prefix_length bytes) is a selected path.
bool selection_holds(const char *prefix, size_t prefix_length, const char *name);
void mark_selected_lazily(DirEntry *e, const char *path);
void selection_sync();
Next act_select_toggle();
Next act_edit_selection();
Next act_select_range();
Next act_select_all(bool invert);
Next act_copy_move_here(bool move);
Next act_copy_move_as();
Next act_delete();
Next act_new_entry();
Next act_rename();
Next act_batch_rename();
Next act_toggle_exec();

// ---- contexts and sessions (context.cpp) ----
extern char *marked_dir;
void save_context(const char *path, const char *hovered_name, int target);
void switch_context(int key, const char *path, char **p_path, char **p_name, char **p_last);
bool enter_directory(char *last, char *hovered_name, char *path, const char *new_path);
bool write_session_file(const char *name, int *pending);
int read_session_file(const char *name, char **p_path, char **p_last, char **p_name, bool restore);
std::string encode_session();
bool decode_session(const char *data, size_t size, uint32_t *word_out, ViewContext *out);

// ---- navigation and opening (nav.cpp) ----
extern char plugin_return_dir[PATH_SIZE];
extern char plugin_return_name[NAME_SIZE];
Next act_open(int action);
Next act_jump();
Next act_go(int action);
Next act_bookmark();
Next act_mark();
Next act_context(int action);
Next act_view(int action);
Next act_file_stats();
Next act_edit_file();
Next act_open_with();
Next act_session();

// ---- archives and mounts ----
Next archive_list(const char *file);
Next archive_extract(const char *file);
Next archive_mount(const char *file);
Next act_archive();
Next act_remote_mount();
Next act_unmount();
