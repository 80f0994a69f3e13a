// frame.cpp - start-up, one pass of the frame loop, shutdown.
//
// Every other part of the editor is a step that this file calls at a fixed
// point of a pass. The order is what keeps input, the reload step, saving and
// drawing consistent with each other; run_pass() (in One pass) is that
// order, step by step, and main's loop sleeps 45 ms after each pass.
//
// Each draw_text call carries its own mode in its request, so nothing of the
// renderer is left to reset between passes.
//
// Index
//   [SECTION] State
//   [SECTION] Start-up
//   [SECTION] Panels
//   [SECTION] Saving at quit
//   [SECTION] One pass
//   [SECTION] Shutdown
#include "app.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "assets/assets.h"
#include "command_line.h"
#include "panels/panels.h"
#include "render/render.h"
#include "os/os.h"
#include "store/journal.h"
#include "store/store.h"

//-----------------------------------------------------------------------------
// [SECTION] State
//-----------------------------------------------------------------------------

App app;

namespace {

constexpr int WindowDepth = 32;
constexpr Uint32 WindowFlags = 0;              // a plain software surface
constexpr char WindowCaption[] = "Inkwright";

// One clear line on stderr when the editor cannot come up at all. (The only
// other line it ever prints is for a run that ends without saving.)
void report_startup_failure(const char* what) {
    std::fprintf(stderr, "Inkwright: %s: %s\n", what, SDL_GetError());
}

// Where the desktop is an X display, SDL 1.2 with no driver chosen falls
// back, when it finds no display, to drivers that draw into the terminal
// (and run until killed). Unless the user chose a driver, only the X one is
// tried, and a failure to reach a display is said as such.
constexpr char VideoDriverVariable[] = "SDL_VIDEODRIVER";
constexpr char NoDisplayLine[] = "Inkwright: no display (set DISPLAY or use SDL_VIDEODRIVER)\n";

bool video_driver_chosen() {
    const char* chosen = std::getenv(VideoDriverVariable);
    return chosen && *chosen;
}

// On a machine without a sound card, SDL's first audio driver asks the
// sound library for its default device, and that library reports each step
// of failing on standard error ("ALSA lib ...", eight lines at every start)
// before SDL goes on to a driver that opens nothing. The editor starts the
// same; only those lines are held back, and only when the library's driver
// is not the one SDL took: when it opened a device, its lines stay.
constexpr char SoundLibraryLinePrefix[] = "ALSA lib ";
constexpr char SoundLibraryDriver[] = "alsa";
constexpr int AudioDriverNameSize = 32;

int init_everything() {
    StderrCapture capture = begin_stderr_capture();
    const int result = SDL_Init(SDL_INIT_EVERYTHING);
    const std::string said = end_stderr_capture(capture);
    char driver[AudioDriverNameSize] = "";
    const bool library_opened = SDL_WasInit(SDL_INIT_AUDIO) && SDL_AudioDriverName(driver, sizeof driver) &&
                                std::strcmp(driver, SoundLibraryDriver) == 0;
    for (size_t at = 0; at < said.size();) {
        const size_t end = std::min(said.find('\n', at), said.size() - 1) + 1;
        const std::string_view line(said.data() + at, end - at);
        if (library_opened || !line.starts_with(SoundLibraryLinePrefix))
            std::fwrite(line.data(), 1, line.size(), stderr);
        at = end;
    }
    return result;
}

// SDL_Init with every subsystem; the driver held to the desktop's own for
// this call only, so the environment is the user's again afterwards.
bool init_sdl() {
    const char* const desktop_driver = desktop_video_driver();  // nullptr: the system's own, always there
    if (!desktop_driver || video_driver_chosen()) {
        if (init_everything() == 0) return true;
        report_startup_failure("cannot initialise SDL");
        return false;
    }
    const bool set_empty = std::getenv(VideoDriverVariable) != nullptr;
    set_environment(VideoDriverVariable, desktop_driver);
    const bool ready = init_everything() == 0;
    if (set_empty) set_environment(VideoDriverVariable, "");
    else unset_environment(VideoDriverVariable);
    if (ready) return true;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        report_startup_failure("cannot initialise SDL");   // something other than the display
        return false;
    }
    std::fputs(NoDisplayLine, stderr);
    return false;
}

void free_images() {
    SDL_Surface** all[] = {
        &app.images.main_background, &app.images.box_backgrounds, &app.images.icon_strip,
        &app.images.box_arrows,      &app.images.icon_cursor,     &app.images.panel_background,
        &app.images.window_icon,     &app.images.font,
    };
    for (SDL_Surface** image : all) {
        if (*image) SDL_FreeSurface(*image);
        *image = nullptr;
    }
}

// The 1x picture of a scaled window; at scale 1 the window is the picture
// and belongs to SDL.
void free_picture() {
    if (app.scale > MinScale && app.screen) SDL_FreeSurface(app.screen);
    app.screen = nullptr;
}

// A new picture for a new window surface, as wide as the window shows.
void make_picture() {
    free_picture();
    if (app.scale == MinScale || !app.window) {
        app.screen = app.window;
        return;
    }
    const SDL_PixelFormat* f = app.window->format;
    app.screen = SDL_CreateRGBSurface(SDL_SWSURFACE, app.window_width, WindowHeight, f->BitsPerPixel, f->Rmask,
                                      f->Gmask, f->Bmask, f->Amask);
}

// Undoes what start-up did before it failed, so a run that cannot open its
// window still leaves the folder as it found it.
void abandon_startup() {
    free_picture();
    app.window = nullptr;
    free_images();
    SDL_Quit();
    journal_close();
    let_go_of_folder();
    if (store.created_by_default) remove_default_files();
    free_message_buffers();
}

bool decode_into(SDL_Surface*& image, const unsigned char* bytes, size_t size) {
    image = decode_image(bytes, size);
    return image != nullptr;
}

void set_video_mode(int width) {
    // SDL may have let go of the old surface even when the new mode fails,
    // so the surface is fetched again either way.
    SDL_Surface* window =
        SDL_SetVideoMode(width * app.scale, WindowHeight * app.scale, WindowDepth, WindowFlags);
    app.window = window ? window : SDL_GetVideoSurface();
    if (window) app.window_width = width;
    make_picture();
}

// The scale asked for, or the largest the desktop has room for; SDL knows
// the desktop's size only until the first mode is set.
int choose_scale(int asked) {
    if (asked >= MinScale && asked <= MaxScale) return asked;
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    return info ? default_scale(info->current_w, info->current_h) : MinScale;
}

void show_picture() {
    if (!app.window || !app.screen) return;
    if (app.scale > MinScale) scale_up(app.screen, app.window, app.scale);
    SDL_Flip(app.window);
}

void blit_panel_background() {
    // Every pixel of the panel background is opaque, so the copy in the
    // window's format needs no alpha.
    use_screen_format(app.images.panel_background, false);
    SDL_Rect place = main_layout::PanelBackground;
    SDL_BlitSurface(app.images.panel_background, nullptr, app.screen, &place);
}

void draw_open_panel() {
    const Panel& panel = panel_entry(app.panel);
    if (panel.draw) panel.draw(panel_context());
}

// The part of the open panel drawn over the main background.
void draw_open_panel_late() {
    const Panel& panel = panel_entry(app.panel);
    if (panel.draw_late) panel.draw_late(panel_context());
}

void panels_end_of_pass() {
    const PanelContext context = panel_context();
    for (const Panel& panel : Panels)
        if (panel.end_of_pass) panel.end_of_pass(context);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Start-up
//-----------------------------------------------------------------------------

void reset_app() {
    const Images images = app.images;
    app = App{};
    app.images = images;
}

bool startup(int scale) {
    // A fresh run, also when tests start several in one process. The edit
    // buffer starts as an empty text (its end byte alone), so keys and Add
    // Box in the first pass, before the first reload fills it, are harmless.
    reset_edit_state();
    reset_app();

    // The files are read (or created) and closed before SDL comes up; what
    // a recovery file kept of the last session goes back on top of them. A
    // save that an earlier run left unfinished is finished before anything
    // is read; one that cannot be leaves the files alone, and this run works
    // on the default content in memory.
    // A folder that another window holds is shown read-only: this run never
    // writes the files nor a recovery file there.
    // The pair's lock is held while the files are read (alone, by a window
    // that may write them, so that a save left unfinished is finished by no
    // one else meanwhile; shared by a read-only one, which finishes none and
    // reads no pair such a save left part old, part new), and let go before
    // the window opens: the saves at quit take it again.
    app.read_only = hold_folder("") == FolderHold::HeldElsewhere;
    const std::string pair_lock = pair_lock_path("");
    const std::string busy =
        lock_for_run(pair_lock, app.read_only ? LockMode::Shared : LockMode::Exclusive, folder_shown(""));
    if (!busy.empty()) {
        // Another program is writing the files: this run shows what it can
        // read, and writes nothing.
        std::fprintf(stderr, "Inkwright: %s; the files are shown read-only\n", busy.c_str());
        app.read_only = true;
    }
    UnfinishedSave unfinished;
    if (!app.read_only) {
        unfinished = finish_unfinished_save("");
    } else if (const FoundSave save = look_at_unfinished_save(""); !save.readable) {
        unfinished = {Unfinished::Failed, save.line};
    }
    app.unfinished_save = unfinished.outcome;
    if (!unfinished.line.empty()) std::fprintf(stderr, "Inkwright: %s\n", unfinished.line.c_str());
    const bool no_files =
        name_kind(TableFileName) == NameKind::Missing && name_kind(DataFileName) == NameKind::Missing;
    if (unfinished.outcome == Unfinished::Failed || (app.read_only && no_files)) {
        load_message_bytes(default_table_bytes(), default_data_bytes());
        store.created_by_default = false;
        store.save_enabled = false;
    } else {
        load_message_files();
        if (app.read_only) store.save_enabled = false;
    }
    journal_start();
    let_go_of_lock(pair_lock);
    app.changes_at_start = store.changes;

    // Everything else needs SDL and a window.
    if (!init_sdl()) {
        abandon_startup();
        return false;
    }
    app.scale = choose_scale(scale);
    set_video_mode(MainWidth);
    if (!app.window || !app.screen) {
        char what[48];
        std::snprintf(what, sizeof what, "cannot open the %dx%d window", MainWidth * app.scale,
                      WindowHeight * app.scale);
        report_startup_failure(what);
        abandon_startup();
        return false;
    }

    // Caption and icon. SDL copies the icon, but we keep our surface
    // until shutdown like every other image.
    SDL_WM_SetCaption(WindowCaption, nullptr);
    if (!decode_into(app.images.window_icon, window_icon_png, window_icon_png_size)) {
        report_startup_failure("cannot decode the embedded window icon");
        abandon_startup();
        return false;
    }
    SDL_WM_SetIcon(app.images.window_icon, nullptr);

    // Key events carry the typed character. Key repeat stays off: a held
    // key acts once.
    SDL_EnableUNICODE(1);

    // The fixed places live in the layout tables of each screen; the search
    // field starts with its prompt.
    reset_search();

    // Every image once, the font included, which the renderer then tints.
    bool decoded =
        decode_into(app.images.panel_background, panel_background_png, panel_background_png_size) &&
        decode_into(app.images.box_arrows, box_arrows_png, box_arrows_png_size) &&
        decode_into(app.images.icon_strip, icon_strip_png, icon_strip_png_size) &&
        decode_into(app.images.main_background, main_background_png, main_background_png_size) &&
        decode_into(app.images.box_backgrounds, box_backgrounds_png, box_backgrounds_png_size) &&
        decode_into(app.images.icon_cursor, icon_cursor_png, icon_cursor_png_size) &&
        decode_into(app.images.font, font_png, font_png_size);
    if (!decoded) {
        report_startup_failure("cannot decode an embedded image");
        abandon_startup();
        return false;
    }
    // The same pictures in the window's pixel layout: blits from them then
    // copy or blend directly instead of converting every pixel every pass.
    use_screen_format(app.images.main_background, false);
    use_screen_format(app.images.panel_background, false);
    use_screen_format(app.images.box_backgrounds, true);
    use_screen_format(app.images.icon_strip, true);
    use_screen_format(app.images.box_arrows, true);
    use_screen_format(app.images.icon_cursor, true);
    // The font stays in its decoded R, G, B, A layout: tinting works on it.
    set_font_source(app.images.font);

    app.panel = NoPanel;
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Panels
//-----------------------------------------------------------------------------
// The buttons and the panels open and close panels only through these; the
// window's width follows on the next pass.

void open_panel(PanelState panel) { app.panel = panel; }

void close_panel() { app.panel = NoPanel; }

PanelContext panel_context() {
    PanelContext context;
    context.screen = app.screen;
    context.icon_strip = app.images.icon_strip;
    context.icon_cursor = app.images.icon_cursor;
    context.box_arrows = app.images.box_arrows;
    context.pointer = &app.mouse;
    context.open = &app.panel;
    context.box_sound = &app.box_sound;
    return context;
}

void panels_on_reload() {
    const PanelContext context = panel_context();
    for (const Panel& panel : Panels)
        if (panel.reload) panel.reload(context);
}

//-----------------------------------------------------------------------------
// [SECTION] Saving at quit
//-----------------------------------------------------------------------------
// A window program's user never sees standard error, so a save that fails
// does not end the run: the window stays, says why where the save-state
// label stands, and keeps every committed change in memory. The next close
// tries again (the user may have made room meanwhile). When that fails too
// and nothing has changed in between, the user has seen the reason and
// closed anyway: the run ends unsaved, with the line on standard error and
// exit code 1. A change to the data in between counts as going on with the
// work, so the close after it is a first attempt again. Typing alone changes
// nothing a save would write (a close drops it as always); it only shows
// "Not Saved" in the red line's place, so the commit stays in view.

bool save_failure_pending() { return app.save_failed && store.changes == app.changes_at_save_failure; }

bool save_failure_shown() {
    return save_failure_pending() && (ed.dirty == DirtyClean || !app.box_clean_at_save_failure);
}

// Files that another program wrote since this run loaded (or last saved)
// them are not overwritten unseen: the first close shows the red line and
// keeps the window; a second close, with nothing changed in between, keeps
// the files on disk under new names (said on standard error) and saves this
// run's set. Nothing is lost either way. A name without a regular file is
// not such a change: the save deals with it.
static void fail_save(SaveError error) {
    app.save_failed = true;
    app.changes_at_save_failure = store.changes;
    app.save_error = error;
    app.box_clean_at_save_failure = ed.dirty == DirtyClean;
    app.running = true;
}

static void save_at_quit() {
    const bool second_close = save_failure_pending();
    if (!app.read_only && journal_files_changed_on_disk()) {
        if (!second_close || app.save_error != SaveError::ChangedOnDisk) {
            fail_save(SaveError::ChangedOnDisk);
            return;
        }
        const std::string kept = journal_keep_files_on_disk();
        if (kept.empty()) {
            // Ends unsaved, as a second failed close does: the recovery file
            // stays, and the files on disk are the other program's.
            std::fprintf(stderr, "Inkwright: %s and %s changed on disk and could not be kept aside; not saved\n",
                         TableFileName, DataFileName);
            app.exit_code = 1;
            return;
        }
        std::fprintf(stderr, "Inkwright: %s and %s changed on disk; they are kept as %s\n", TableFileName,
                     DataFileName, kept.c_str());
    }
    journal_saving();
    const SaveResult saved = save_message_files();
    if (saved.ok) {
        app.save_failed = false;
        journal_saved();
        return;
    }
    journal_save_failed();
    if (second_close) {
        if (saved.pending)
            std::fprintf(stderr, "Inkwright: could not finish saving %s and %s; the next start completes the save\n",
                         DataFileName, TableFileName);
        else
            std::fprintf(stderr, "Inkwright: could not save %s and %s; the files on disk are unchanged\n",
                         DataFileName, TableFileName);
        app.exit_code = 1;
        return;
    }
    fail_save(saved.error);
}

//-----------------------------------------------------------------------------
// [SECTION] One pass
//-----------------------------------------------------------------------------
// Without the 45 ms sleep, so tests can run passes back to back; main()
// sleeps after each one.

void run_pass() {
    refresh_current_entry();

    if (app.panel != NoPanel) {
        if (app.window_width == MainWidth) set_video_mode(WideWidth);
        blit_panel_background();
        draw_open_panel();
    } else if (app.window_width != MainWidth) {
        set_video_mode(MainWidth);
    }

    draw_main_background();
    draw_open_panel_late();
    draw_box_background();

    // A quit request only ends the loop after this pass has finished, its
    // save included.
    app.running = true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) dispatch_event(event);

    refresh_current_entry();

    // The first pass's reload step has yet to fill the edit buffer. The
    // renderer hit-tests the pointer and derives the box's sound as it
    // draws; the arrows follow the box shown before this pass's reload.
    if (!app.first_frame) draw_edit_buffer();
    draw_message_id();
    draw_box_arrows();

    if (ed.reload) {
        reload_step(app.first_frame);
        panels_on_reload();
    }

    // The pass's changes are durable before it goes on; the first change of
    // the run, committed or not, ends the start-up notice.
    journal_flush();
    if (ed.dirty != DirtyClean) journal_dismiss_notice();

    if (!app.running) save_at_quit();

    // The save-state label reads `dirty` as the reload left it.
    draw_credits_and_labels();
    show_picture();

    app.first_frame = false;
    panels_end_of_pass();
    finish_pass();
}

//-----------------------------------------------------------------------------
// [SECTION] Shutdown
//-----------------------------------------------------------------------------

void shutdown() {
    set_font_source(nullptr);
    free_picture();
    free_images();
    SDL_Quit();
    app.window = nullptr;
    journal_close();
    let_go_of_folder();
    // A run that started on the default content leaves nothing behind.
    if (store.created_by_default) remove_default_files();
    free_message_buffers();
}
