#!/usr/bin/env python3
"""A stand-in for xdg-desktop-portal on a private session bus: the
GlobalShortcuts interface (version 1) of org.freedesktop.portal.Desktop,
answering through Request objects as the real portal does.

    portal_standin.py MODE LOG

MODE: ok (binds whatever it is asked), once (a session binds only once; a
second BindShortcuts in it fails), refuse (BindShortcuts answers "refused"),
silent (CreateSession is never answered), no-interface (the portal has no
GlobalShortcuts). Each call is written to LOG as one JSON line. The method
org.pelt.Test.Press(id) sends Activated for the last bound session. Prints
"ready" once it owns the name.
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MODE, LOG = sys.argv[1], open(sys.argv[2], 'a', buffering=1)
IFACE = 'org.freedesktop.portal.GlobalShortcuts'
ROOT = '/org/freedesktop/portal/desktop'

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


def log(**record):
    LOG.write(json.dumps(record, ensure_ascii=False) + '\n')


def sender_part(sender):
    return sender.lstrip(':').replace('.', '_')


class Request(dbus.service.Object):
    @dbus.service.signal('org.freedesktop.portal.Request', signature='ua{sv}')
    def Response(self, response, results):
        pass

    @dbus.service.method('org.freedesktop.portal.Request')
    def Close(self):
        log(call='Request.Close', path=str(self._object_path))


class Session(dbus.service.Object):
    @dbus.service.method('org.freedesktop.portal.Session')
    def Close(self):
        log(call='Session.Close', path=str(self._object_path))


def respond(request, code, results):
    # After the method's own reply, as the real portal does.
    GLib.timeout_add(20, lambda: request.Response(dbus.UInt32(code),
                                                  dbus.Dictionary(results, signature='sv')) and False)


class Portal(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, ROOT)
        self.bound_in = set()
        self.session = None
        self.count = 0

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        if interface == IFACE and name == 'version' and MODE != 'no-interface':
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException('no such property',
                                            name='org.freedesktop.DBus.Error.InvalidArgs')

    def request(self, sender, options):
        path = f'{ROOT}/request/{sender_part(sender)}/{options["handle_token"]}'
        return Request(bus, path)

    @dbus.service.method(IFACE, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
    def CreateSession(self, options, sender=None):
        if MODE == 'no-interface':
            raise dbus.exceptions.DBusException('no GlobalShortcuts',
                                                name='org.freedesktop.DBus.Error.UnknownMethod')
        request = self.request(sender, options)
        self.count += 1
        session = f'{ROOT}/session/{sender_part(sender)}/{options["session_handle_token"]}'
        Session(bus, session)
        log(call='CreateSession', session=session)
        if MODE != 'silent':
            respond(request, 0, {'session_handle': dbus.String(session)})
        return request._object_path

    @dbus.service.method(IFACE, in_signature='oa(sa{sv})sa{sv}', out_signature='o',
                         sender_keyword='sender')
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        listed = [{'id': str(i), **{str(k): str(v) for k, v in props.items()}} for i, props in shortcuts]
        log(call='BindShortcuts', session=str(session), shortcuts=listed)
        if MODE == 'once' and str(session) in self.bound_in:
            raise dbus.exceptions.DBusException('already bound',
                                                name='org.freedesktop.portal.Error.Failed')
        request = self.request(sender, options)
        if MODE == 'refuse':
            respond(request, 2, {})
        else:
            self.bound_in.add(str(session))
            self.session = str(session)
            answer = dbus.Array([dbus.Struct((s['id'], dbus.Dictionary(
                {'description': s.get('description', ''),
                 'trigger_description': s.get('preferred_trigger', '')}, signature='sv')))
                for s in listed], signature='(sa{sv})')
            respond(request, 0, {'shortcuts': answer})
        return request._object_path

    @dbus.service.signal(IFACE, signature='osta{sv}')
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method('org.pelt.Test', in_signature='s')
    def Press(self, shortcut_id):
        self.Activated(dbus.ObjectPath(self.session), shortcut_id, dbus.UInt64(0),
                       dbus.Dictionary({}, signature='sv'))


portal = Portal()
name = dbus.service.BusName('org.freedesktop.portal.Desktop', bus)
print('ready', flush=True)
GLib.MainLoop().run()
