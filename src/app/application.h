#pragma once

#include <QString>

// Brings the program's unit objects to life in their fixed order and takes
// them down again, the last created first. Kept out of static initialisation
// so that a whole start-up and shut-down can run more than once in a process.
class Application final
{
public:
    Application() = default;
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // False, with a message naming the file and where it was looked for,
    // when the configuration cannot be read; nothing is left created then.
    bool start(QString *error);
    void stop();
    bool running() const { return m_running; }

    // Where the configuration is looked for, in order.
    static QStringList configFolders();

private:
    bool m_running = false;
};
