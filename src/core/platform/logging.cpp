#include "core/platform/logging.h"

// Warnings and worse only, until a rule asks for more.
Q_LOGGING_CATEGORY(lcLink, "korvane.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBus, "korvane.bus", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConfig, "korvane.config", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "korvane.app", QtWarningMsg)
