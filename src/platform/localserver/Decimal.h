#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace localserver {

/// An exact decimal as SQL Server keeps decimal, numeric and money values: an integer of at
/// most 38 digits (`units`) and the number of those digits after the point (`scale`).
struct Decimal {
    static constexpr int kMaxDigits = 38;

    __int128 units = 0;
    int scale = 0;

    /// Reads "-12.50", "+3", ".5", "7.", "1e3", "1.5E-2" (blanks around are allowed). With
    /// `maxScale` >= 0 places beyond it are rounded half away from zero while reading, so any
    /// length of fraction reads. False when the text is no number or needs more than 38 digits.
    static bool parse(const char *text, qsizetype size, Decimal *out, int maxScale = -1);
    static bool parse(const QString &text, Decimal *out, int maxScale = -1);
    /// The shortest decimal that reads back as `d` (what a literal such as 10.5 was); false
    /// for infinities and NaN.
    static bool fromDouble(double d, Decimal *out, int maxScale = -1);
    static Decimal fromInteger(qint64 v);

    /// Rounds half away from zero, or pads with zeros, to `newScale` places. False when the
    /// result would need more than 38 digits (the value is then unchanged).
    bool rescale(int newScale);
    /// Digits of `units` without its sign (0 has one digit).
    int digits() const;
    /// Digits left of the point.
    int integerDigits() const { return digits() > scale ? digits() - scale : 0; }
    /// Digits that carry the value: leading and trailing zeros do not count (0 has none).
    int significantDigits() const;
    bool isZero() const { return units == 0; }

    /// Adds `other`, aligning the scales to the larger one. False on more than 38 digits.
    bool add(const Decimal &other);

    /// Adds `other` exactly, then rounds half away from zero to `resultScale` places (the sum
    /// of two 38-digit values may need more digits before it is rounded). False on more than
    /// 38 digits.
    bool add(const Decimal &other, int resultScale);
    /// Multiplies by `other` into `resultScale` places, rounding half away from zero. False
    /// when the product needs more than 38 digits.
    bool multiply(const Decimal &other, int resultScale);
    /// Divides by `other` into `resultScale` places, rounding half away from zero. False on
    /// more than 38 digits or a zero divisor (`byZero` then says so).
    bool divide(const Decimal &other, int resultScale, bool *byZero);
    /// Remainder of the division by `other` (the sign of this value), at the larger scale.
    bool modulo(const Decimal &other, bool *byZero);

    /// "-12.50": exactly `scale` places, never "-0.00".
    QByteArray toText() const;
    QString toString() const { return QString::fromLatin1(toText()); }
    double toDouble() const;
    /// True with `out` set when the value is a whole number within 64 bits.
    bool toInteger(qint64 *out) const;
};

/// Orders two numbers written as text by their value, exactly and whatever their length
/// ("10.50" equals "10.5", "9" sorts before "10", "1.0e+20" is read too). A text that is no
/// number sorts after every number, and such texts sort by their bytes.
int compareNumberText(const char *a, int na, const char *b, int nb);

} // namespace localserver
