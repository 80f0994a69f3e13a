// frame.cpp - start-up, one pass of the frame loop, shutdown.
//
// Every other part of the editor is a step that this file calls at a fixed
// point of a pass; the order below is what keeps input, the reload step,
// saving and drawing consistent with each other.
//
// Index
//   [SECTION] State
//   [SECTION] Start-up
//   [SECTION] One pass
//   [SECTION] Shutdown
#include "app.h"

#include <SDL_image.h>

#include <cstdio>

#include "../assets/assets.h"
#include "../panels/panels.h"
#include "../render/render.h"
#include "../store/store.h"

//-----------------------------------------------------------------------------
// [SECTION] State
//-----------------------------------------------------------------------------

App app;

namespace {

constexpr int WindowDepth = 32;
constexpr Uint32 WindowFlags = 0;              // a plain software surface
constexpr char WindowCaption[] = "Inkwright";
constexpr Sint16 PanelImageX = MainWidth;      // the panel fills the right half

// One clear line on stderr: the only thing the editor ever reports, and only
// when it cannot come up at all.
void report_startup_failure(const char* what) {
    std::fprintf(stderr, "Inkwright: %s: %s\n", what, SDL_GetError());
}

void free_images() {
    SDL_Surface** all[] = {
        &app.images.main_background, &app.images.box_backgrounds, &app.images.icon_strip,
        &app.images.box_arrows,      &app.images.icon_cursor,     &app.images.panel_background,
        &app.images.window_icon,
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
    SDL_Rect place{PanelImageX, 0, 0, 0};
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
    ed.EditBuffer[0] = EndOfBuffer;
    app.screen = nullptr;
    app.window_width = MainWidth;
    app.panel = NoPanel;
    app.running = true;
    app.first_frame = 1;
    app.pointer_x = -1;
    app.pointer_y = -1;

    // 1: the files are read (or created) and closed before SDL comes up.
    load_message_files();

    // 2, 3: everything else needs SDL and a window.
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

    // 4, 5: caption and icon. SDL copies the icon, but we keep our surface
    // until shutdown like every other image.
    SDL_WM_SetCaption(WindowCaption, nullptr);
    if (!decode_into(app.images.window_icon, window_icon_png, window_icon_png_size)) {
        report_startup_failure("cannot decode the embedded window icon");
        abandon_startup();
        return false;
    }
    SDL_WM_SetIcon(app.images.window_icon, nullptr);

    // 6: key events carry the typed character. Key repeat stays off: a held
    // key acts once.
    SDL_EnableUNICODE(1);

    // 7: the fixed places live as constants with the code that draws them;
    // the search field starts with its prompt.
    reset_search();

    // 8: every image once; the font is the renderer's own business.
    bool decoded =
        decode_into(app.images.panel_background, panel_background_png, panel_background_png_size) &&
        decode_into(app.images.box_arrows, box_arrows_png, box_arrows_png_size) &&
        decode_into(app.images.icon_strip, icon_strip_png, icon_strip_png_size) &&
        decode_into(app.images.main_background, main_background_png, main_background_png_size) &&
        decode_into(app.images.box_backgrounds, box_backgrounds_png, box_backgrounds_png_size) &&
        decode_into(app.images.icon_cursor, icon_cursor_png, icon_cursor_png_size);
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

    // 9
    app.panel = NoPanel;
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] One pass
//-----------------------------------------------------------------------------
// Without the 45 ms sleep, so tests can run passes back to back; main()
// sleeps after each one.

void run_pass() {
    // 1, 2
    edit_box_mode = false;
    refresh_current_entry();

    // 3: the window is 800 wide exactly while a panel is open. The mode is
    // set only when the width has to change.
    if (app.panel != NoPanel) {
        if (app.window_width == MainWidth) set_video_mode(WideWidth);
        blit_panel_background();
        draw_open_panel();
    } else if (app.window_width != MainWidth) {
        set_video_mode(MainWidth);
    }

    // 4 to 6
    draw_main_background();
    if (app.panel == BoxOptionsPanel) draw_message_type_list();
    draw_box_background();

    // 7: every pending event; a quit request only ends the loop after this
    // pass has finished, its save included.
    app.running = true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) dispatch_event(event);

    // 8: the events may have moved to another message or changed the table.
    refresh_current_entry();

    // 9 to 11: the first pass has nothing to show in the box yet.
    if (!app.first_frame) draw_edit_buffer();
    draw_message_id();
    draw_box_arrows();

    // 12: commit (when dirty is 1) and load the selected box.
    if (ed.reload) {
        reload_step(app.first_frame != 0);
        box_options_on_reload();
    }

    // 13: the pass that ends the run writes what has been committed. A save
    // that cannot complete leaves the old files whole; say so, since the
    // edits of this run are not in them.
    if (!app.running && !save_message_files())
        std::fprintf(stderr, "Inkwright: could not save %s and %s; the files on disk are unchanged\n",
                     DataFileName, TableFileName);

    // 14, 15
    draw_credits_and_labels();
    if (app.screen) SDL_Flip(app.screen);

    // 17 to 19 (16, the sleep, is main's)
    app.first_frame = 0;
    clamp_icon_scroll();
    ed.loaded_box = ed.box_index;
}

//-----------------------------------------------------------------------------
// [SECTION] Shutdown
//-----------------------------------------------------------------------------

void shutdown() {
    free_images();
    release_font_cache();
    SDL_Quit();
    app.screen = nullptr;
    // A run that started on the default content leaves nothing behind.
    if (store.created_by_default) remove_default_files();
    free_message_buffers();
}
