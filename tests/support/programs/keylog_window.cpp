// A plain X window for desktop tests: it carries the WM_CLASS given on the
// command line and prints every key it receives, one line each, as
// "key <keysym name> [ctrl] [shift]". It prints "ready <window id>" once
// mapped. With --no-focus it asks never to get the keyboard focus, as a
// window that never comes to the front.
//
//   pelkan_keylog_window --class Claude [--name claude] [--no-focus] [--geometry X,Y,W,H]

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    std::string className = "PelkanTest";
    std::string instanceName;
    bool focus = true;
    int x = 200, y = 200, width = 400, height = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--class" && i + 1 < argc)
            className = argv[++i];
        else if (arg == "--name" && i + 1 < argc)
            instanceName = argv[++i];
        else if (arg == "--no-focus")
            focus = false;
        else if (arg == "--geometry" && i + 1 < argc)
            std::sscanf(argv[++i], "%d,%d,%d,%d", &x, &y, &width, &height);
    }
    if (instanceName.empty())
        instanceName = className;

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y), uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    const std::string wmClass = instanceName + '\0' + className + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(wmClass.size()), wmClass.data());
    const std::string title = "keylog " + className;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(title.size()), title.data());
    // WM_HINTS: flags InputHint (1), input true or false.
    const uint32_t hints[9] = {1, focus ? 1u : 0u, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // Placed where asked (USPosition | USSize).
    uint32_t sizeHints[18] = {};
    sizeHints[0] = 1 | 2;
    sizeHints[1] = uint32_t(x);
    sizeHints[2] = uint32_t(y);
    sizeHints[3] = uint32_t(width);
    sizeHints[4] = uint32_t(height);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        sizeHints);
    xcb_map_window(c, window);
    xcb_flush(c);

    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
    bool announced = false;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const uint8_t type = event->response_type & 0x7f;
        if ((type == XCB_MAP_NOTIFY || type == XCB_EXPOSE) && !announced) {
            std::printf("ready %u\n", window);
            std::fflush(stdout);
            announced = true;
        } else if (type == XCB_KEY_PRESS) {
            auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
            const xcb_keysym_t symbol = xcb_key_symbols_get_keysym(symbols, key->detail, 0);
            char name[32];
            if (symbol >= 0x20 && symbol < 0x7f)
                std::snprintf(name, sizeof name, "%c", char(symbol));
            else
                std::snprintf(name, sizeof name, "0x%x", symbol);
            std::printf("key %s%s%s\n", name, (key->state & XCB_MOD_MASK_CONTROL) ? " ctrl" : "",
                        (key->state & XCB_MOD_MASK_SHIFT) ? " shift" : "");
            std::fflush(stdout);
        }
        std::free(event);
    }
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
    return 0;
}
