// Another X client that holds a key combination: grabs KEYCODE with exactly
// the modifier STATE on every root window, prints "grabbed" (or "refused"),
// and keeps the grab until its standard input closes or it is ended.
//
//   pelkan_grab_key KEYCODE STATE

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const auto keycode = xcb_keycode_t(std::atoi(argv[1]));
    const auto state = uint16_t(std::atoi(argv[2]));
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 3;

    bool refused = false;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it)) {
        const auto cookie = xcb_grab_key_checked(connection, 1, it.data->root, state, keycode, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    std::puts(refused ? "refused" : "grabbed");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    xcb_disconnect(connection);
    return refused ? 1 : 0;
}
