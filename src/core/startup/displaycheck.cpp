/*
 * Tells from the arguments, the environment's list and two display flags whether a start would
 * fail for want of a display. requestedPlatforms() yields the list that displayMissing() judges.
 */
#include "core/startup/displaycheck.h"

QStringList requestedPlatforms(const QStringList &arguments, const QString &environment)
{
    // Skips the program's name and stops one short of the end, so a final "-platform" without a
    // value falls through to the environment.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("-platform") || arg == QLatin1String("--platform"))
            return {arguments.at(i + 1)};
    }
    return environment.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

bool displayMissing(const QStringList &platforms, bool haveX11, bool haveWayland)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    if (platforms.isEmpty())
        return !haveX11 && !haveWayland;
    for (const QString &entry : platforms) {
        // "xcb:option=value": the plugin's name comes before the colon.
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("xcb")) {
            if (haveX11)
                return false;
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (haveWayland)
                return false;
        } else {
            // One plugin that needs no display is enough: "xcb;offscreen" without X11 passes over
            // xcb and ends here.
            return false;
        }
    }
    return true;
#else
    Q_UNUSED(platforms)
    Q_UNUSED(haveX11)
    Q_UNUSED(haveWayland)
    return false;
#endif
}
