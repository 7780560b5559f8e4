#pragma once

#include <QString>
#include <QStringList>

// Without a display the X11 and Wayland plugins abort with a message few
// people can act on; the program says plainly what is missing instead. Other
// plugins (offscreen, VNC, a framebuffer) need no display and start as usual.

// The platform plugins the toolkit will try, in order: "-platform NAME" on
// the command line, else the environment's list (separated by ";"). Empty
// when neither names one, that is the build's default.
QStringList requestedPlatforms(const QStringList &arguments, const QString &environment);

// True when every plugin that would be tried needs a display that is not
// there. haveX11 and haveWayland say whether DISPLAY or WAYLAND_DISPLAY is set.
bool displayMissing(const QStringList &platforms, bool haveX11, bool haveWayland);
