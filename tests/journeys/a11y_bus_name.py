"""Serves org.a11y.Bus on a second session bus, answering with the desktop's accessibility bus:
a copy of varno on that bus (a second person's session) then shows its tree where the journey
reads it. Usage: a11y_bus_name.py ADDRESS (the session bus comes from the environment)."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

STATUS = "org.a11y.Status"


class Bus(dbus.service.Object):
    def __init__(self, conn, address):
        super().__init__(conn, "/org/a11y/bus")
        self.address = address

    @dbus.service.method("org.a11y.Bus", out_signature="s")
    def GetAddress(self):
        return self.address

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, iface, prop):
        return self.GetAll(iface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        if iface != STATUS:
            return {}
        return {"IsEnabled": dbus.Boolean(True), "ScreenReaderEnabled": dbus.Boolean(True)}


def main():
    DBusGMainLoop(set_as_default=True)
    conn = dbus.SessionBus()
    name = dbus.service.BusName("org.a11y.Bus", conn)  # noqa: F841 (held while serving)
    Bus(conn, sys.argv[1])
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
