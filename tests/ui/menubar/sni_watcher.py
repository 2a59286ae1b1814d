"""A stand-in StatusNotifierWatcher with a host, for python-dbusmock (--template FILE).

Registered items are listed in RegisteredStatusNotifierItems, as a real watcher does.
"""
import dbus

BUS_NAME = "org.kde.StatusNotifierWatcher"
MAIN_OBJ = "/StatusNotifierWatcher"
MAIN_IFACE = "org.kde.StatusNotifierWatcher"
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {
        "IsStatusNotifierHostRegistered": dbus.Boolean(True),
        "ProtocolVersion": dbus.Int32(0),
        "RegisteredStatusNotifierItems": dbus.Array([], signature="s"),
    })
    mock.AddMethods(MAIN_IFACE, [
        ("RegisterStatusNotifierItem", "s", "",
         "items = list(self.Get('%s', 'RegisteredStatusNotifierItems')) + [args[0]]\n"
         "self.UpdateProperties('%s', {'RegisteredStatusNotifierItems': dbus.Array(items, signature='s')})"
         % (MAIN_IFACE, MAIN_IFACE)),
        ("RegisterStatusNotifierHost", "s", "", ""),
    ])
