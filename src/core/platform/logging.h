#pragma once

#include <QLoggingCategory>

// What a field engineer sends back when a site reports trouble: connects,
// closes, errors, restarts and dropped frames, on standard error. Off by
// default; QT_LOGGING_RULES="korvane.*=true" turns them all on.
Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcBus)
Q_DECLARE_LOGGING_CATEGORY(lcConfig)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
