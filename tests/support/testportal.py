#!/usr/bin/python3
# A portal backend for tests, loaded by the real xdg-desktop-portal through
# XDG_DESKTOP_PORTAL_DIR: Access (always granted), GlobalShortcuts (echoes the
# preferred trigger as the bound one), and a Screenshot whose behaviour the
# test chooses. The test drives it through org.pelkantest.Control:
#   Fire(id)                  "presses" a shortcut in every session
#   ChangeTrigger(id, text)   the user re-bound it in the desktop's settings
#   SetScreenshotMode(mode)   ok | refuse | cancel | silent | refuse-noninteractive | broken
# Usage: testportal.py FOLDER (where the Screenshot backend writes its pictures)
import os, struct, sys, zlib
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
GS = 'org.freedesktop.impl.portal.GlobalShortcuts'
ACCESS = 'org.freedesktop.impl.portal.Access'
SHOT = 'org.freedesktop.impl.portal.Screenshot'
CONTROL = 'org.pelkantest.Control'
SHORTCUTS = '(sa{sv})'
folder = sys.argv[1]
log = lambda *a: print('testportal:', *a, flush=True)


def png(width, height, rgb):
    """A small opaque PNG of one colour, without pHYs (as grim writes them)."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\0' + bytes(rgb) * width for _ in range(height))
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')


class Backend(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, '/org/freedesktop/portal/desktop')
        self.sessions, self.bound, self.mode, self.shots = [], {}, 'ok', 0

    @dbus.service.method(ACCESS, 'osssssa{sv}', 'ua{sv}')
    def AccessDialog(self, handle, app_id, parent, title, subtitle, body, options):
        return 0, {}

    @dbus.service.method(GS, 'oosa{sv}', 'ua{sv}')
    def CreateSession(self, handle, session, app_id, options):
        log('CreateSession', session)
        self.sessions.append(str(session))
        Session(self, session)
        # The 1.16 frontend reads this key from every CreateSession answer.
        return 0, {'shortcuts': dbus.Array([], signature=SHORTCUTS)}

    @dbus.service.method(GS, 'ooa(sa{sv})sa{sv}', 'ua{sv}')
    def BindShortcuts(self, handle, session, shortcuts, parent, options):
        bound = []
        for shortcut_id, props in shortcuts:
            shown = dict(props)
            shown['trigger_description'] = props.get('preferred_trigger', '')
            bound.append((shortcut_id, shown))
        log('BindShortcuts', session, bound)
        self.bound[str(session)] = bound
        return 0, {'shortcuts': dbus.Array(bound, signature=SHORTCUTS)}

    @dbus.service.method(GS, 'oo', 'ua{sv}')
    def ListShortcuts(self, handle, session):
        return 0, {'shortcuts': dbus.Array(self.bound.get(str(session), []), signature=SHORTCUTS)}

    @dbus.service.signal(GS, 'osta{sv}')
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(GS, 'oa(sa{sv})')
    def ShortcutsChanged(self, session, shortcuts):
        pass

    @dbus.service.method(SHOT, 'ossa{sv}', 'ua{sv}', async_callbacks=('reply', 'error'))
    def Screenshot(self, handle, app_id, parent, options, reply, error):
        interactive = bool(options.get('interactive', False))
        log('Screenshot', self.mode, 'interactive' if interactive else 'whole screen')
        if self.mode == 'silent':
            return  # never answers
        if self.mode == 'refuse' or (self.mode == 'refuse-noninteractive' and not interactive):
            return reply(2, {})
        if self.mode == 'cancel':
            return reply(1, {})
        self.shots += 1
        path = os.path.join(folder, 'Bildschirmfoto-%d.png' % self.shots)
        data = png(40, 30, (200, 40, 40))
        if self.mode == 'broken':
            data = data[:-40]  # a readable header, the pixels cut off
        with open(path, 'wb') as f:
            f.write(data)
        reply(0, {'uri': 'file://' + path})

    @dbus.service.method(CONTROL, 's', 'u')
    def Fire(self, shortcut_id):
        for session in self.sessions:
            self.Activated(session, shortcut_id, dbus.UInt64(GLib.get_monotonic_time() // 1000), {})
        return len(self.sessions)

    @dbus.service.method(CONTROL, 'ss', 'u')
    def ChangeTrigger(self, shortcut_id, trigger):
        for session, bound in self.bound.items():
            for sid, props in bound:
                if sid == shortcut_id:
                    props['trigger_description'] = trigger
            self.ShortcutsChanged(session, dbus.Array(bound, signature=SHORTCUTS))
        return len(self.bound)

    @dbus.service.method(CONTROL, 's', '')
    def SetScreenshotMode(self, mode):
        self.mode = str(mode)

    @dbus.service.method(CONTROL, '', 'u')
    def SessionCount(self):
        return len(self.sessions)


class Session(dbus.service.Object):
    """The backend's side of a portal session; the frontend closes it."""
    def __init__(self, backend, path):
        self.backend = backend
        super().__init__(bus, path)

    @dbus.service.method('org.freedesktop.impl.portal.Session', '', '')
    def Close(self):
        log('Session.Close', self._object_path)
        path = str(self._object_path)
        if path in self.backend.sessions:
            self.backend.sessions.remove(path)
        self.backend.bound.pop(path, None)
        self.remove_from_connection()


bus = dbus.SessionBus()
backend = Backend(bus)
name = dbus.service.BusName('org.freedesktop.impl.portal.desktop.pelkantest', bus)
log('ready')
GLib.MainLoop().run()
