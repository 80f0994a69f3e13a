// frame.cpp - start-up, one pass of the frame loop, shutdown.
//
// Every other part of the editor is a step that this file calls at a fixed
// point of a pass. The order is what keeps input, the reload step, saving and
// drawing consistent with each other; run_pass() takes these steps:
//
//    1. Refresh the current record (its id and its message's offset).
//    2. Widen the window to 800 while a panel is open, or narrow it back to
//       400; blit the panel background and draw the open panel.
//    3. Draw the main background.
//    4. Box Options only: draw its Message Type list. The box tile is then
//       chosen by the box type.
//    5. Draw the box tile.
//    6. Poll and dispatch every pending event; `running` is set before and
//       cleared by a quit request.
//    7. Refresh the current record again: the events may have moved to
//       another message.
//    8. Draw the edit buffer (not on the first pass, whose reload step has
//       yet to fill it); the renderer hit-tests the pointer and derives the
//       box's sound while it draws.
//    9. Draw the message id.
//   10. Draw the box arrows, by the box shown before this pass's reload.
//   11. When asked: the reload step (which commits a dirty box first), then
//       the Box Options panel's icon page. What the pass changed in the
//       message data or the table then reaches the recovery file.
//   12. The pass that ends the run writes both files; once they hold
//       everything, the recovery file goes.
//   13. Draw the credits and the editing labels (the save-state label by
//       `dirty` after the reload).
//   14. Flip.
//   15. The first pass is over.
//   16. Bring an icon page past the strip back to its last page.
//   17. The box chosen in this pass is the one shown from now on.
//   18. Sleep 45 ms (main's loop, after run_pass).
//
// Each draw_text call carries its own mode in its request, so nothing of the
// renderer is left to reset between passes.
//
// Index
//   [SECTION] State
//   [SECTION] Start-up
//   [SECTION] Panels
//   [SECTION] One pass
//   [SECTION] Shutdown
#include "app.h"

#include <SDL_image.h>

#include <cstdio>

#include "assets/assets.h"
#include "panels/panels.h"
#include "render/render.h"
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

// One clear line on stderr: the only thing the editor ever reports, and only
// when it cannot come up at all.
void report_startup_failure(const char* what) {
    std::fprintf(stderr, "Inkwright: %s: %s\n", what, SDL_GetError());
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

// Undoes what start-up did before it failed, so a run that cannot open its
// window still leaves the folder as it found it.
void abandon_startup() {
    free_images();
    SDL_Quit();
    journal_close();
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
    SDL_Surface* screen = SDL_SetVideoMode(width, WindowHeight, WindowDepth, WindowFlags);
    app.screen = screen ? screen : SDL_GetVideoSurface();
    if (screen) app.window_width = width;
}

void blit_panel_background() {
    // Every pixel of the panel background is opaque, so the copy in the
    // window's format needs no alpha.
    use_screen_format(app.images.panel_background, false);
    SDL_Rect place = main_layout::PanelBackground;
    SDL_BlitSurface(app.images.panel_background, nullptr, app.screen, &place);
}

void draw_open_panel() {
    switch (app.panel) {
    case BoxOptionsPanel: draw_box_options(); break;
    case TextOptionsPanel: draw_text_options(); break;
    case SearchPanel: draw_search(); break;
    default: break;
    }
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Start-up
//-----------------------------------------------------------------------------

bool startup() {
    // A fresh run, also when tests start several in one process. The edit
    // buffer starts as an empty text (its end byte alone), so keys and Add
    // Box in the first pass, before the first reload fills it, are harmless.
    reset_edit_state();
    app.screen = nullptr;
    app.window_width = MainWidth;
    app.panel = NoPanel;
    app.running = true;
    app.first_frame = true;
    app.mouse = TextPointer{};

    // The files are read (or created) and closed before SDL comes up; what
    // a recovery file kept of the last session goes back on top of them.
    load_message_files();
    journal_start();

    // Everything else needs SDL and a window.
    if (SDL_Init(SDL_INIT_EVERYTHING) != 0) {
        report_startup_failure("cannot initialise SDL");
        abandon_startup();
        return false;
    }
    app.screen = SDL_SetVideoMode(MainWidth, WindowHeight, WindowDepth, WindowFlags);
    if (!app.screen) {
        report_startup_failure("cannot open the 400x340 window");
        abandon_startup();
        return false;
    }
    app.window_width = MainWidth;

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
    if (app.panel == BoxOptionsPanel) draw_message_type_list();
    draw_box_background();

    // A quit request only ends the loop after this pass has finished, its
    // save included.
    app.running = true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) dispatch_event(event);

    refresh_current_entry();

    if (!app.first_frame) draw_edit_buffer();
    draw_message_id();
    draw_box_arrows();

    if (ed.reload) {
        reload_step(app.first_frame);
        box_options_on_reload();
    }

    // The pass's changes are durable before it goes on; the first change of
    // the run, committed or not, ends the start-up notice.
    journal_flush();
    if (ed.dirty != DirtyClean) journal_dismiss_notice();

    // A save that cannot complete leaves the old files whole; say so, since
    // the edits of this run are not in them (the recovery file keeps them).
    if (!app.running) {
        if (save_message_files())
            journal_saved();
        else
            std::fprintf(stderr, "Inkwright: could not save %s and %s; the files on disk are unchanged\n",
                         DataFileName, TableFileName);
    }

    draw_credits_and_labels();
    if (app.screen) SDL_Flip(app.screen);

    app.first_frame = false;
    clamp_icon_scroll();
    finish_pass();
}

//-----------------------------------------------------------------------------
// [SECTION] Shutdown
//-----------------------------------------------------------------------------

void shutdown() {
    set_font_source(nullptr);
    free_images();
    SDL_Quit();
    app.screen = nullptr;
    journal_close();
    // A run that started on the default content leaves nothing behind.
    if (store.created_by_default) remove_default_files();
    free_message_buffers();
}
