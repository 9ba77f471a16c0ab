#!/usr/bin/python3
# A desktop notification service for tests: owns org.freedesktop.Notifications
# on the session bus and writes every notice it gets to a file, one line each:
#   summary<TAB>expire_timeout<TAB>transient<TAB>replaces_id
# Usage: notifications.py LOGFILE
import sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
IFACE = 'org.freedesktop.Notifications'
logfile = sys.argv[1]


class Service(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, '/org/freedesktop/Notifications')
        self.next_id = 0

    @dbus.service.method(IFACE, 'susssasa{sv}i', 'u')
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout):
        self.next_id += 1
        transient = bool(hints.get('transient', False))
        with open(logfile, 'a', encoding='utf-8') as log:
            log.write('%s\t%d\t%s\t%d\n' % (summary, timeout, 'transient' if transient else 'kept', replaces_id))
        return dbus.UInt32(replaces_id or self.next_id)

    @dbus.service.method(IFACE, 'u', '')
    def CloseNotification(self, notification_id):
        pass

    @dbus.service.method(IFACE, '', 'as')
    def GetCapabilities(self):
        return ['body']

    @dbus.service.method(IFACE, '', 'ssss')
    def GetServerInformation(self):
        return 'pelkan-test', 'Pelkan', '1', '1.2'


bus = dbus.SessionBus()
service = Service(bus)
name = dbus.service.BusName(IFACE, bus)
GLib.MainLoop().run()
