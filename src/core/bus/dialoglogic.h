#pragma once

#include "core/link/requesttags.h"

#include <QByteArray>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <optional>

// Everything the function buttons and value dialogs compute, kept free of
// widgets: the requests they send, the text they show for an answer, the
// value they make of the operator's text, and where their controls go.

// What a button does when clicked; the configuration's keyword decides.
namespace DialogKindCode {
constexpr quint8 Unknown = 0;
constexpr quint8 Direct = 1;
constexpr quint8 Dialog1 = 2;
constexpr quint8 Dialog2 = 3;
constexpr quint8 Dialog3 = 4;
constexpr quint8 LossControl = 5;
// One slot per code, the unknown and direct ones always empty.
constexpr int SlotCount = 6;
} // namespace DialogKindCode

// How a button's register holds its value.
namespace DataKindCode {
constexpr quint8 Unknown = 0;
constexpr quint8 Null = 1;
constexpr quint8 Integer16 = 2;
constexpr quint8 Integer32 = 3;
constexpr quint8 Float32 = 4;
} // namespace DataKindCode

// The device picks the bank of the calibration-point registers from here.
constexpr quint16 kSelectorRegister = 0x2067;

// Register address of every request a button causes: the low word.
constexpr quint16 buttonRegister(qint32 registerWord)
{
    return quint16(quint32(registerWord) & 0xFFFFu);
}

// Two registers for the 32-bit kinds, one for everything else.
int registerCount(quint8 dataKind);

// Read Input Registers of the button's register: 04 hi lo 00 count.
QByteArray dialogReadPdu(quint16 address, quint8 dataKind);
// Write Single Register: 06 hi lo vh vl.
QByteArray writeInteger16Pdu(quint16 address, quint16 value);
// Write Multiple Registers, two registers, most significant byte first:
// 10 hi lo 00 02 04 b3 b2 b1 b0.
QByteArray writeInteger32Pdu(quint16 address, qint32 value);
// As the 32-bit integer write, with the single-precision bit pattern.
QByteArray writeFloat32Pdu(quint16 address, quint32 bits);
// Register 0x2067 := index of the picked item (0 for "1").
QByteArray selectorWritePdu(int index);
// What a direct button writes: the high word of its register word into the
// low word's register; as the low register of a zero-extended pair for the
// 32-bit kinds, the bits untouched even for a float.
QByteArray directWritePdu(qint32 registerWord, quint8 dataKind);

// The operator's text as the bits a "Set" writes: the integer conversion for
// the integer kinds (the 16-bit write uses the low half), the user's locale for
// floats, rounded to single precision; blanks around the number are no part of
// it. Nothing for text that does not convert, a float beyond single precision
// (or not a number at all), and the kinds that have no value to write.
std::optional<quint32> valueBitsFromText(quint8 dataKind, const QString &text, const QLocale &locale);

// The same, with the reason in words when the text is refused; a kind that
// has no value to write is refused without one.
struct DialogValue
{
    std::optional<quint32> bits;
    QString problem;
};
DialogValue dialogValueFromText(quint8 dataKind, const QString &text, const QLocale &locale);

// Single-precision values as the dialogs show them: the fewest digits that
// read back as the same value, in the user's locale; exponent form (with "E")
// where it is shorter; INF and NAN with a sign.
QString floatText(float value, const QLocale &locale);

// What an answer to one of its own requests means to a dialog bound to
// dataKind: a value for its edit, an exception or a reason why nothing can
// be shown (said beside the edit, never in it), or nothing at all (a frame
// too short to hold a function code, the echo of one of its own writes).
struct DialogAnswer
{
    enum class Kind { Nothing, Value, Exception, Unshown };
    Kind kind = Kind::Nothing;
    QString text;
};
DialogAnswer dialogAnswer(const QByteArray &frame, quint8 dataKind, const QLocale &locale);

// Geometry of a value dialog, from its outer size and the control sizes the
// layouts were drawn for.
struct DialogLayout
{
    QRect setButton;
    QRect cancelButton;
    QRect valueEdit;
    QPoint infoLabel;
    // The calibration-point dialog narrows the edit to make room for its selector.
    QRect selectorValueEdit;
    QRect selectorCombo;
    // The live dialog's only button, centred.
    QRect closeButton;
};

DialogLayout dialogLayout(QSize outer, QSize button, int editHeight, int comboHeight);

// Top left of the outer frame: right of the pointer, bottom edge above it.
QPoint dialogPosition(QPoint pointer, int outerHeight);
