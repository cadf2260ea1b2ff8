/*
 * Parses a gate's text into a Gate and judges a session summary against it. parse_gate drives one
 * GateReader cursor through key, operator and limit, skipping blanks between them, and any fault
 * throws GateSyntaxError with the offset of the bad character, which caret_lines can draw under
 * the text. judge_gate then settles the limit, either the written number or the reference's shown
 * value moved by an absolute or percent offset, snaps it to a millionth and compares the session's
 * shown value against it.
 */
#include "Data/perf_gate.h"

#include "Data/decimal_number.h"
#include "Data/summary_keys.h"

#include <cmath>
#include <utility>

namespace zarvo {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_key_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
}

// Walks the gate's text, throwing at the first fault.
class GateReader {
public:
    explicit GateReader(std::string_view text) : text_(text) {}

    std::size_t at() const { return at_; }
    bool done() const { return at_ >= text_.size(); }
    // The '\0' at the end matches no key character, digit, sign or operator, so callers can test
    // peek() without first asking done().
    char peek() const { return done() ? '\0' : text_[at_]; }

    void skip_blanks()
    {
        while (!done() && is_blank(text_[at_]))
            ++at_;
    }

    [[noreturn]] void fail(std::size_t position, const std::string& message) const
    {
        throw GateSyntaxError(std::string(text_), position, message);
    }

    std::string_view key()
    {
        const std::size_t start = at_;
        while (!done() && is_key_char(text_[at_]))
            ++at_;
        // At the end of the text start equals the text's length, which is the position the header
        // promises for text that ends too early.
        if (at_ == start)
            fail(start, done() ? "expected a key, found the end" : "expected a key such as fps_avg");
        return text_.substr(start, at_ - start);
    }

    GateOp op()
    {
        const std::size_t start = at_;
        const char first = peek();
        // Bounds-checked, so a lone "<" at the very end reads as less.
        const bool equals_next = at_ + 1 < text_.size() && text_[at_ + 1] == '=';
        if (first == '<' || first == '>') {
            at_ += equals_next ? 2 : 1;
            if (first == '<')
                return equals_next ? GateOp::less_equal : GateOp::less;
            return equals_next ? GateOp::greater_equal : GateOp::greater;
        }
        if (first == '=' && equals_next) {
            at_ += 2;
            return GateOp::equal;
        }
        if (first == '=')
            fail(start, "expected ==, <, <=, > or >=; a single = is no comparison");
        // fail never returns, so no value is needed after it.
        fail(start, done() ? "expected one of < <= > >= == after the key, found the end"
                           : "expected one of < <= > >= == after the key");
    }

    // An optional sign, digits, an optional point and fraction.
    double number(bool signed_number)
    {
        const std::size_t start = at_;
        bool negative = false;
        // After "ref" the caller passes false, so the sign is read there, and "ref+-2" fails at
        // the '-'.
        if (signed_number && (peek() == '+' || peek() == '-')) {
            negative = peek() == '-';
            ++at_;
        }
        const std::size_t digits_start = at_;
        while (!done() && is_digit(text_[at_]))
            ++at_;
        const std::size_t whole_digits = at_ - digits_start;
        std::size_t fraction_digits = 0;
        if (peek() == '.') {
            ++at_;
            while (!done() && is_digit(text_[at_])) {
                ++at_;
                ++fraction_digits;
            }
        }
        // A lone "." or a sign with no digits fails here, pointing past the sign.
        if (whole_digits + fraction_digits == 0)
            fail(digits_start, done() ? "expected a number, found the end" : "expected a number");
        const auto value = decimal_to_double(text_.substr(digits_start, at_ - digits_start));
        // The sign is kept out of the digits given to decimal_to_double; an empty or infinite
        // result is reported at the sign's position.
        if (!value || !std::isfinite(*value))
            fail(start, "the number is too large");
        return negative ? -*value : *value;
    }

    bool take(std::string_view word)
    {
        // substr clamps at the end of the text, so a word longer than what is left simply does not
        // match.
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

GateLimit read_limit(GateReader& reader)
{
    GateLimit limit;
    if (!reader.take("ref")) {
        // A word such as "fps" is refused here, while digits go on to number(). "refx" takes "ref"
        // and then fails below at the 'x'.
        if (is_key_char(reader.peek()) && !is_digit(reader.peek()))
            reader.fail(reader.at(), "expected a number or ref");
        limit.number = reader.number(true);
        return limit;
    }
    limit.base = GateLimit::Base::reference;
    reader.skip_blanks();
    // A bare "ref" keeps Offset::none: the limit is the reference value itself.
    if (reader.done())
        return limit;
    const char sign = reader.peek();
    if (sign != '+' && sign != '-')
        reader.fail(reader.at(), "expected + or - after ref, or the end");
    reader.take(std::string_view(&sign, 1));
    reader.skip_blanks();
    const double amount = reader.number(false);
    limit.offset_value = sign == '-' ? -amount : amount;
    limit.offset = GateLimit::Offset::absolute;
    if (reader.peek() == '%') {
        reader.take("%");
        limit.offset = GateLimit::Offset::percent;
    }
    return limit;
}

// To a millionth, as the incident limits are: the limit of ref+5% on 20 is 21, not 21.000000000000004.
double snapped(double value)
{
    // Adding 0.0 turns a negative zero into positive zero, so a limit of -0.0 is stored and shown
    // as 0.
    return std::round(value * 1e6) / 1e6 + 0.0;
}

bool holds(GateOp op, double value, double limit)
{
    switch (op) {
    case GateOp::less:
        return value < limit;
    case GateOp::less_equal:
        return value <= limit;
    case GateOp::greater:
        return value > limit;
    case GateOp::greater_equal:
        return value >= limit;
    case GateOp::equal:
        break;
    }
    // GateOp::equal breaks out of the switch to reach this exact comparison; a NaN on either side
    // fails every operator.
    return value == limit;
}

}  // namespace

GateSyntaxError::GateSyntaxError(std::string gate, std::size_t position, const std::string& message,
                                 std::source_location where)
    : ValueError("bad gate \"" + gate + "\" at character " + std::to_string(position + 1) + ": " + message, where),
      gate_(std::move(gate)),
      position_(position),
      reason_(message)
{
}

std::string_view gate_op_text(GateOp op)
{
    switch (op) {
    case GateOp::less:
        return "<";
    case GateOp::less_equal:
        return "<=";
    case GateOp::greater:
        return ">";
    case GateOp::greater_equal:
        return ">=";
    case GateOp::equal:
        break;
    }
    return "==";
}

Gate parse_gate(std::string_view text)
{
    GateReader reader(text);
    Gate gate;
    gate.text = std::string(text);
    reader.skip_blanks();
    // Kept so that an unknown key is reported at its first character, after any leading blanks.
    const std::size_t key_start = reader.at();
    const std::string_view key = reader.key();
    const auto row = summary_row_of(key);
    if (!row)
        reader.fail(key_start, "unknown key \"" + std::string(key) + "\"");
    gate.row = *row;
    reader.skip_blanks();
    gate.op = reader.op();
    reader.skip_blanks();
    // Taken after the blanks, so it points at VALUE's first character, as a caret under the limit
    // needs.
    gate.limit_position = reader.at();
    gate.limit = read_limit(reader);
    reader.skip_blanks();
    // Catches text such as "fps_avg > 30 fps" once the limit has been read.
    if (!reader.done())
        reader.fail(reader.at(), "unexpected text after the value");
    return gate;
}

std::string caret_lines(std::string_view text, std::size_t position)
{
    std::string lines = "  ";
    lines += text;
    lines += "\n  ";
    // Tabs stay tabs so that the caret lines up under them.
    for (std::size_t i = 0; i < position && i < text.size(); ++i)
        lines += text[i] == '\t' ? '\t' : ' ';
    // A position past the end is padded with blanks: for "fps<" and position 4 the caret sits one
    // column after the '<'.
    lines.append(position > text.size() ? position - text.size() : 0, ' ');
    lines += "^\n";
    return lines;
}

GateResult judge_gate(const Gate& gate, const SessionSummary& session, const SessionSummary* reference)
{
    GateResult result;
    // A missing value leaves result.value empty; the limit is still worked out below so that it
    // can be shown.
    if (const auto value = session[gate.row])
        result.value = shown_value(gate.row, *value);

    double limit = gate.limit.number;
    if (gate.limit.base == GateLimit::Base::reference) {
        // Only a gate on "ref" needs the reference; a gate on a number ignores it, even when it is
        // null.
        if (!reference) {
            result.reason = "no reference log was given";
            return result;
        }
        const auto ref = (*reference)[gate.row];
        if (!ref) {
            result.reason = "no reference value: " + std::string(missing_value_reason(*reference, gate.row));
            // When both sides lack a value, the session's reason comes first, then the
            // reference's.
            if (!result.value)
                result.reason = "no value: " + std::string(missing_value_reason(session, gate.row)) + "; " +
                                result.reason;
            return result;
        }
        result.reference = shown_value(gate.row, *ref);
        limit = *result.reference;
        if (gate.limit.offset == GateLimit::Offset::absolute)
            limit += gate.limit.offset_value;
        else if (gate.limit.offset == GateLimit::Offset::percent)
            limit += std::fabs(*result.reference) * gate.limit.offset_value / 100.0;
    }
    // Set before the missing-value check, so a result without a value still carries its limit.
    result.limit = snapped(limit);
    if (!result.value) {
        result.reason = "no value: " + std::string(missing_value_reason(session, gate.row));
        return result;
    }
    // The only place that sets passed; each early return leaves it false with a reason.
    result.passed = holds(gate.op, *result.value, *result.limit);
    return result;
}

}  // namespace zarvo
