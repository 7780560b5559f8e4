/*
 * Turns the bytes of the configuration file into lines of text and keeps them for lookup by index
 * or header. Configuration::load reads the file whole and passes it to splitConfigText, which has
 * decodeConfigText choose the encoding before it looks for line ends. The lines are replaced as a
 * whole, and a failed load leaves none.
 */
#include "core/config/configuration.h"

#include "core/config/confgrammar.h"
#include "core/platform/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {
// 0x80 to 0x9F of Windows-1252; the five bytes it leaves undefined keep the
// control character of the same number, as the system's own conversion does.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up are negative, and the range test needs them as
        // 128 to 255. From 0xA0 on, byte and Unicode number are the same.
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

bool hasHighBytes(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}
} // namespace

QString decodeConfigText(const QByteArray &bytes)
{
    QByteArrayView text(bytes);
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text = text.first(nul);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    // Pure ASCII reads the same either way and skips the trial. Otherwise one invalid sequence
    // rejects UTF-8 for the whole text: 0xC3 0xBC decodes to "ü", while a lone 0xFC fails and
    // becomes "ü" through Windows-1252.
    if (hasHighBytes(text)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        // Not const: returning it then moves rather than copies.
        QString decoded = utf8(text);
        if (!utf8.hasError())
            return decoded;
    }
    return fromWindows1252(text);
}

// For example, "a", CR LF, "b", LF, CR, "c" gives "a", "b", an empty line and "c". An empty file
// gives no lines.
QStringList splitConfigText(const QByteArray &bytes)
{
    const QString text = decodeConfigText(bytes);
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            // Only CR LF is one line end; LF CR is two.
            if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < size)
        lines.append(text.mid(start, size - start));
    return lines;
}

Configuration::Configuration(QObject *owner)
    : QObject(owner)
{
}

bool Configuration::load(const QString &path, QString *error)
{
    // A failed load must not leave the lines of an earlier file behind.
    m_lines.clear();

    const QFileInfo info(path);
    const QString shown = info.absoluteFilePath();
    QString reason;
    if (!info.exists()) {
        reason = QStringLiteral("the file does not exist");
    } else if (info.isDir()) {
        reason = QStringLiteral("it is a folder, not a file");
    } else {
        QFile file(shown);
        if (file.open(QIODevice::ReadOnly)) {
            m_lines = splitConfigText(file.readAll());
            qCInfo(lcConfig).noquote() << "Read" << m_lines.size() << "lines of" << shown;
            return true;
        }
        reason = QStringLiteral("the file is not readable (%1)").arg(file.errorString());
    }
    // The caller may pass null when it does not want the reason; on success the text is left
    // untouched.
    if (error)
        *error = QStringLiteral("Cannot open configuration file \"%1\": %2.").arg(shown, reason);
    return false;
}

int Configuration::indexOfHeader(const QString &header) const
{
    // The "::" is needed: without it the name would find this one-argument member instead of the
    // free function.
    return ::indexOfHeader(m_lines, header);
}
