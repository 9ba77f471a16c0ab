#!/usr/bin/python3
# A virtual pointer on the compositor's seat, moved and pressed by commands
# on standard input, one a line, each answered with "done" once the
# compositor has taken it:
#   move X Y W H     to X,Y of a layout W x H logical pixels (absolute motion)
#   press BUTTON     left | right
#   release BUTTON
# A headless compositor has no input devices, so its seat offers clients no
# pointer at all; this device gives it one, with real motion (the
# compositor's own seat commands send no motion while a button is held).
# Speaks the wlroots virtual pointer protocol through libwayland-client
# (ctypes), as Debian packages no client for it. Prints "ready" first.
import ctypes as C
import signal
import sys

wl = C.CDLL('libwayland-client.so.0')


class Message(C.Structure):
    _fields_ = [('name', C.c_char_p), ('signature', C.c_char_p), ('types', C.POINTER(C.c_void_p))]


class Interface(C.Structure):
    _fields_ = [('name', C.c_char_p), ('version', C.c_int), ('method_count', C.c_int),
                ('methods', C.POINTER(Message)), ('event_count', C.c_int), ('events', C.POINTER(Message))]


class Argument(C.Union):
    _fields_ = [('i', C.c_int32), ('u', C.c_uint32), ('s', C.c_char_p), ('o', C.c_void_p), ('n', C.c_uint32)]


def messages(*pairs):
    """wl_message array from (name, signature, types) triples; kept alive by the caller."""
    array = (Message * len(pairs))()
    for slot, (name, signature, types) in zip(array, pairs):
        slot.name, slot.signature = name, signature
        slot.types = C.cast(types, C.POINTER(C.c_void_p))
    return array


def nulls(count):
    return (C.c_void_p * count)()


pointer_interface = Interface()
# The requests in the protocol's order; only their opcodes and signatures
# matter to the client library.
pointer_methods = messages(
    (b'motion', b'ufi', nulls(3)), (b'motion_absolute', b'uuuuu', nulls(5)), (b'button', b'uuu', nulls(3)),
    (b'axis', b'uuf', nulls(3)), (b'frame', b'', nulls(1)), (b'axis_source', b'u', nulls(1)),
    (b'axis_stop', b'uu', nulls(2)), (b'axis_discrete', b'uufi', nulls(4)), (b'destroy', b'', nulls(1)))
pointer_interface.name, pointer_interface.version = b'zwlr_virtual_pointer_v1', 1
pointer_interface.method_count, pointer_interface.methods = len(pointer_methods), pointer_methods

manager_interface = Interface()
create_types = (C.c_void_p * 2)(C.addressof(Interface.in_dll(wl, 'wl_seat_interface')),
                                C.addressof(pointer_interface))
manager_methods = messages((b'create_virtual_pointer', b'?on', create_types), (b'destroy', b'', nulls(1)))
manager_interface.name, manager_interface.version = b'zwlr_virtual_pointer_manager_v1', 1
manager_interface.method_count, manager_interface.methods = len(manager_methods), manager_methods

registry_interface = Interface.in_dll(wl, 'wl_registry_interface')
seat_interface = Interface.in_dll(wl, 'wl_seat_interface')

wl.wl_display_connect.restype = C.c_void_p
wl.wl_display_connect.argtypes = [C.c_char_p]
wl.wl_display_roundtrip.argtypes = [C.c_void_p]
wl.wl_display_dispatch.argtypes = [C.c_void_p]
wl.wl_proxy_add_listener.argtypes = [C.c_void_p, C.c_void_p, C.c_void_p]
wl.wl_proxy_marshal_array_constructor_versioned.restype = C.c_void_p
wl.wl_proxy_marshal_array_constructor_versioned.argtypes = [C.c_void_p, C.c_uint32, C.POINTER(Argument),
                                                            C.POINTER(Interface), C.c_uint32]

display = wl.wl_display_connect(None)
if not display:
    sys.exit('virtualpointer: no Wayland display')


def request(proxy, opcode, values, interface=None, version=1):
    """Sends a request; with interface, the one whose new object it creates."""
    args = (Argument * max(1, len(values)))()
    for slot, (kind, value) in zip(args, values):
        setattr(slot, kind, value)
    created = C.byref(interface) if interface else None
    return wl.wl_proxy_marshal_array_constructor_versioned(proxy, opcode, args, created, version)


globals_found = {}
GlobalHandler = C.CFUNCTYPE(None, C.c_void_p, C.c_void_p, C.c_uint32, C.c_char_p, C.c_uint32)
RemoveHandler = C.CFUNCTYPE(None, C.c_void_p, C.c_void_p, C.c_uint32)


def on_global(_data, _registry, name, interface, _version):
    globals_found.setdefault(interface, name)


global_handler, remove_handler = GlobalHandler(on_global), RemoveHandler(lambda *_: None)
handlers = (C.c_void_p * 2)(C.cast(global_handler, C.c_void_p), C.cast(remove_handler, C.c_void_p))
registry = request(display, 1, [('o', None)], registry_interface)  # wl_display.get_registry
wl.wl_proxy_add_listener(registry, handlers, None)
wl.wl_display_roundtrip(display)

for needed in (b'wl_seat', b'zwlr_virtual_pointer_manager_v1'):
    if needed not in globals_found:
        sys.exit('virtualpointer: the compositor offers no ' + needed.decode())


def bind(name, interface):
    # wl_registry.bind(name, interface name, version, new id)
    return request(registry, 0, [('u', name), ('s', interface.name), ('u', 1), ('n', 0)], interface)


seat = bind(globals_found[b'wl_seat'], seat_interface)
manager = bind(globals_found[b'zwlr_virtual_pointer_manager_v1'], manager_interface)
pointer = request(manager, 0, [('o', seat), ('n', 0)], pointer_interface)
if not pointer or wl.wl_display_roundtrip(display) < 0:
    sys.exit('virtualpointer: the compositor refused the pointer')
print('ready', flush=True)

MOTION_ABSOLUTE, BUTTON, FRAME = 1, 2, 4
BUTTONS = {'left': 0x110, 'right': 0x111}  # BTN_LEFT, BTN_RIGHT of linux/input-event-codes.h
clock = [0]


def send(opcode, *values):
    clock[0] += 10
    request(pointer, opcode, [('u', clock[0])] + [('u', v) for v in values])
    request(pointer, FRAME, [])


signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
for line in sys.stdin:
    words = line.split()
    if words[:1] == ['move'] and len(words) == 5:
        send(MOTION_ABSOLUTE, *(int(w) for w in words[1:]))
    elif words[:1] in (['press'], ['release']) and len(words) == 2 and words[1] in BUTTONS:
        send(BUTTON, BUTTONS[words[1]], 1 if words[0] == 'press' else 0)
    else:
        print('unknown command: ' + line.strip(), flush=True)
        continue
    if wl.wl_display_roundtrip(display) < 0:
        sys.exit('virtualpointer: the compositor went away')
    print('done', flush=True)
