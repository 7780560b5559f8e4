#pragma once

#include <QFile>
#include <QString>

#include <csignal>
#include <sys/resource.h>

// While it lives, no file of this process may grow beyond the size the file
// at path has now: the next write that would fails as on a full disk
// (EFBIG, with SIGXFSZ ignored rather than ending the test).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(const QString &path)
    {
        m_ok = getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = rlim_t(QFile(path).size());
        m_ok = m_ok && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool ok() const { return m_ok; }

private:
    rlimit m_before{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_ok = false;
};
