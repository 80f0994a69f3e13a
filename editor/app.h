// app.h - the editor: the frame loop's global state (the window and the 1x
// picture drawn into it, the decoded images, the open panel, the mouse and
// the selection, the go-to field; one record for the whole run), the main
// window's layout table, and the functions of the frame loop, the main
// window's drawing and its input.
//
// The editor sits on top: it uses the store, the renderer and the panels.
// It changes the message only through the store's actions, and hands the
// renderer what it draws with in each request.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "panels/panels.h"
#include "render/render.h"
#include "store/durable.h"
#include "store/store.h"

constexpr int FrameDelayMs = 45;

// The window is drawn at 1x and shown enlarged by a whole factor; AutoScale
// asks for the largest that keeps the wide window on the desktop.
constexpr int AutoScale = 0;
constexpr int MinScale = 1;
constexpr int MaxScale = 4;
// A line of the program's own text and where it is drawn.
struct PlacedText {
    SDL_Rect place;
    const char* text;
};

//-----------------------------------------------------------------------------
// Layout of the main window (the left 400 x 340 pixels)
//-----------------------------------------------------------------------------
// One rectangle per control, used by the drawing (its x and y, and its size
// where an image is cut to it) and by the press handling (hits(): both bounds
// included). The window's round buttons and the message arrows are part of
// the background picture, so they have a hit region only; texts that take no
// press have a place only.
namespace main_layout {
constexpr int RightEdge = MainWidth;   // presses at x 0..400 count as the main window's
constexpr SDL_Rect Background = layout_place(0, 0);
constexpr SDL_Rect BoxTile = BoxTileRect;      // cut from the box backgrounds
constexpr SDL_Rect BoxText = BoxTextPlace;     // the renderer places the lines
constexpr SDL_Rect MessageId = layout_place(65, 272);
constexpr SDL_Rect LowerBoxArrow = layout_rect(192, 250, 16, 16);
constexpr SDL_Rect UpperBoxArrow = layout_rect(192, 170, 16, 16);
// "Box 2/3", on the black band below the box, right of the lower arrow.
constexpr SDL_Rect BoxCounter = layout_place(240, 272);
constexpr SDL_Rect PreviousMessageArrow = layout_rect(14, 205, 24, 26);
constexpr SDL_Rect NextMessageArrow = layout_rect(367, 205, 24, 26);
constexpr SDL_Rect CreditName = layout_place(280, 290);
constexpr SDL_Rect WebAddress = layout_place(240, 306);
constexpr SDL_Rect AddBoxLabel = layout_rect(16, 292, 60, 16);
constexpr SDL_Rect DeleteBoxLabel = layout_rect(16, 312, 75, 16);
// The save-state label is drawn on the Add Box label's line, 95 pixels on,
// behind its colour code and a blank; it takes presses a little apart from
// that place, over the word.
constexpr SDL_Rect SaveStateLabel = layout_place(AddBoxLabel.x + 95, AddBoxLabel.y);
constexpr SDL_Rect SaveStatePress = layout_rect(116, 290, 72, 12);
// The line where a notice about the files takes the save-state label's place
// while it matters; the label's press region stays. It ends before the
// credit name on the same row. A notice longer than that goes on at its
// last blank that fits, on the line below (the Delete Box row), which ends
// before the web address.
constexpr SDL_Rect NoticeLine = SaveStateLabel;
constexpr int NoticeLineEnd = CreditName.x;
constexpr SDL_Rect NoticeSecondLine = layout_place(NoticeLine.x, DeleteBoxLabel.y);
constexpr int NoticeSecondLineEnd = WebAddress.x;
// The files could not be written at quit: in red (colour 1), %s the reason.
constexpr PlacedText SaveFailedNotice = {NoticeLine, "\x01" "Not saved: %s" "\xD3"};
// The recovery journal's notices from start-up, each in a colour no label
// uses: green (2) when the last session's work came back, cyan (5) when
// something needs a look. (Orange and silver are not used: tinting
// multiplies modulo 256, which turns their font's softer pixels into other
// colours.) They last until the first change of the run.
constexpr PlacedText RecoveredNotice = {NoticeLine, "\x02 Work recovered\xD3"};
constexpr PlacedText RecoveredInPartNotice = {NoticeLine, "\x05 Recovered in part\xD3"};
constexpr PlacedText SetAsideNotice = {NoticeLine, "\x05 Recovery set aside\xD3"};
constexpr PlacedText RecoveryOffNotice = {NoticeLine, "\x05 Crash recovery off\xD3"};
// A save that an earlier run left unfinished, found at start-up: completed
// (green), rolled back (cyan), or not to be finished (red: the run works on
// the default content and writes nothing).
constexpr PlacedText SaveCompletedNotice = {NoticeLine, "\x02 Last save completed\xD3"};
constexpr PlacedText SaveRolledBackNotice = {NoticeLine, "\x05 Last save rolled back\xD3"};
constexpr PlacedText SaveUnfinishedNotice = {NoticeLine, "\x01 Last save unfinished\xD3"};
// Another window has the folder open: this one shows it read-only (cyan),
// for the whole run.
constexpr PlacedText ReadOnlyNotice = {NoticeLine, "\x05 Open in another window: read-only\xD3"};
constexpr SDL_Rect QuitButton = layout_rect(211, 24, 28, 28);
constexpr SDL_Rect CollapseButton = layout_rect(248, 40, 28, 28);
constexpr SDL_Rect BoxButton = layout_rect(344, 26, 24, 24);
constexpr SDL_Rect TextButton = layout_rect(320, 50, 24, 24);    // shares (344, 50) with Box
constexpr SDL_Rect SearchButton = layout_rect(288, 24, 24, 24);
// The panel background fills the right half of the wide window.
constexpr SDL_Rect PanelBackground = layout_place(MainWidth, 0);

// The buttons that open a panel, tested in this order: they only meet at
// (344, 50), where Box and then Text both fire and Text wins.
struct PanelButton {
    SDL_Rect region;
    PanelState panel;
};
constexpr PanelButton PanelButtons[] = {
    {BoxButton, BoxOptionsPanel},
    {TextButton, TextOptionsPanel},
    {SearchButton, SearchPanel},
};

// The places and regions by name, for the scripts that press and read them
// (layout_dump).
constexpr NamedRect NamedRects[] = {
    {"main.BoxTile", BoxTile},
    {"main.BoxText", BoxText},
    {"main.BoxArea", BoxAreaRect},
    {"main.MessageId", MessageId},
    {"main.LowerBoxArrow", LowerBoxArrow},
    {"main.UpperBoxArrow", UpperBoxArrow},
    {"main.BoxCounter", BoxCounter},
    {"main.PreviousMessageArrow", PreviousMessageArrow},
    {"main.NextMessageArrow", NextMessageArrow},
    {"main.CreditName", CreditName},
    {"main.WebAddress", WebAddress},
    {"main.AddBoxLabel", AddBoxLabel},
    {"main.DeleteBoxLabel", DeleteBoxLabel},
    {"main.SaveStateLabel", SaveStateLabel},
    {"main.SaveStatePress", SaveStatePress},
    {"main.NoticeSecondLine", NoticeSecondLine},
    {"main.QuitButton", QuitButton},
    {"main.CollapseButton", CollapseButton},
    {"main.BoxButton", BoxButton},
    {"main.TextButton", TextButton},
    {"main.SearchButton", SearchButton},
    {"main.PanelBackground", PanelBackground},
    {"window.Main", layout_rect(0, 0, MainWidth, WindowHeight)},
    {"window.Wide", layout_rect(0, 0, WideWidth, WindowHeight)},
};
}  // namespace main_layout

// The images are swapped for copies in the window's pixel format the first
// time they are drawn (use_screen_format), so free whatever the record holds.
struct Images {
    SDL_Surface* main_background = nullptr;
    SDL_Surface* box_backgrounds = nullptr;
    SDL_Surface* icon_strip = nullptr;
    SDL_Surface* box_arrows = nullptr;
    SDL_Surface* icon_cursor = nullptr;
    SDL_Surface* panel_background = nullptr;
    SDL_Surface* window_icon = nullptr;
    SDL_Surface* font = nullptr;        // handed to the renderer
};

// Ctrl+G turns the message id line into a field for the id of the message
// to go to; while it is open it takes every key.
constexpr int GoToDigitsMax = 4;
struct GoToField {
    bool open = false;
    uint8_t length = 0;
    char digits[GoToDigitsMax + 1] = {};   // hexadecimal, as typed, ended by 0
    bool not_found = false;                // Return found no record with the id
};

struct App {
    // What every step draws on, always at 1x: at scale 1 the window's own
    // surface, otherwise a surface of the same layout that is enlarged into
    // the window before each flip. Every place and hit region is in its
    // pixels, and input divides the mouse's window pixels down to them.
    SDL_Surface* screen = nullptr;
    SDL_Surface* window = nullptr;
    int scale = MinScale;
    int32_t window_width = MainWidth;
    PanelState panel = NoPanel;
    // The sound of the box shown, as its last drawing found it (SoundCount:
    // No Sound); the Box Options panel shows it and steps it.
    uint32_t box_sound = SoundCount;
    bool running = true;
    bool first_frame = true;
    Images images;
    // The pointer of the last mouse event, the mouse mode and the selection
    // in the box text: input sets the mode, the renderer's hit test the rest.
    TextPointer mouse;
    GoToField go_to;
    // The save at quit failed and the run went on: the store's change count
    // then, why, and whether the box was free of uncommitted edits. While
    // nothing has changed since, the window shows the reason, and a close
    // whose save fails again ends the run unsaved.
    bool save_failed = false;
    uint64_t changes_at_save_failure = 0;
    SaveError save_error = SaveError::None;
    bool box_clean_at_save_failure = false;
    int exit_code = 0;  // main's result: 1 when the run ended unsaved
    // What start-up found of a save that an earlier run left unfinished, and
    // the store's change count once the files were loaded: the notice stands
    // until the first change after that.
    Unfinished unfinished_save = Unfinished::None;
    // Another window holds the folder: nothing of this run is written.
    bool read_only = false;
    uint64_t changes_at_start = 0;
};
extern App app;

// Every field of `app` back to its start, but the images, which start-up
// loads and shutdown frees: what start-up does first, and a test's fresh run.
void reset_app();

// Start-up (files, SDL, window, images); returns false with a line on stderr
// when SDL or the window cannot be brought up. `scale` is MinScale to
// MaxScale, or AutoScale.
bool startup(int scale = AutoScale);
// One pass of the frame loop without its 45 ms sleep.
void run_pass();
void shutdown();
// True while the last save at quit failed and the data has not changed
// since: a close now whose save fails too ends the run.
bool save_failure_pending();
// True while the red line stands in the save-state label's place: the
// failure is pending, and no edit has been begun since (that shows "Not
// Saved" as usual, so the user sees it is not committed).
bool save_failure_shown();

// What the buttons and the panels change of the frame loop's state: the
// window widens or narrows on the next pass.
void open_panel(PanelState panel);
void close_panel();
// What a panel is lent of the window for one call: the picture, the images,
// the pointer, the open panel and the box's sound.
PanelContext panel_context();
// Every panel's reload hook, after a reload of the box (or an undo or redo).
void panels_on_reload();

// The main window's drawing, at its steps of the pass.
int box_tile_offset(uint8_t box_type);
void draw_main_background();
void draw_box_background();
void draw_edit_buffer();
// The box the edit state holds, as the renderer takes it.
BoxView edit_box_view();
// The edit state's box with its lines from `place` (BoxText in the window),
// the pointer hit-tested against it; a press on a character places the
// cursor there.
void draw_edit_box(SDL_Rect place, bool overflow_marks = true);
void draw_message_id();
void draw_box_arrows();
void draw_credits_and_labels();

// Event dispatch. Positions are in the 1x picture's pixels.
void dispatch_event(const SDL_Event& event);
void handle_key(const SDL_keysym& key);
void handle_press(int x, int y);
void handle_release(int x, int y);

// The go-to field (go_to.cpp): Ctrl+G opens it; Return goes to the first
// record with the typed id, or says there is none; Escape or any press closes
// it, and nothing else happens for that key or press.
bool is_go_to_key(const SDL_keysym& key);
void open_go_to();
void close_go_to();
void go_to_key(const SDL_keysym& key);
void draw_go_to_field();
