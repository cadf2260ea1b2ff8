#pragma once
// Gates on a session's summary, as automated runs write them:
// "KEY OP VALUE" with OP one of < <= > >= ==, and VALUE a number or, against
// a reference session, "ref", "ref-2%" or "ref+0.5". Pure code: parsing,
// and judging a summary against a gate.

#include "Data/errors.h"
#include "Data/session_summary.h"

#include <cstddef>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace zarvo {

enum class GateOp { less, less_equal, greater, greater_equal, equal };

// "<", "<=", ">", ">=", "==".
std::string_view gate_op_text(GateOp op);

struct GateLimit {
    enum class Base { number, reference };
    enum class Offset { none, absolute, percent };
    Base base = Base::number;
    double number = 0;  // the limit itself (Base::number)
    Offset offset = Offset::none;
    double offset_value = 0;  // signed: ref-2% holds -2, ref+0.5 holds 0.5
    bool operator==(const GateLimit&) const = default;
};

struct Gate {
    std::string text;  // as written
    SummaryRow row = SummaryRow::samples;
    GateOp op = GateOp::less;
    GateLimit limit;
    std::size_t limit_position = 0;  // where VALUE starts in `text`
    bool operator==(const Gate&) const = default;
};

// A gate that does not parse. position() is the offset in the gate's text of
// the character at fault (its length when the text ends too early).
class GateSyntaxError : public ValueError {
public:
    GateSyntaxError(std::string gate, std::size_t position, const std::string& message,
                    std::source_location where = std::source_location::current());
    const char* kind() const noexcept override { return "GateSyntaxError"; }
    const std::string& gate() const noexcept { return gate_; }
    std::size_t position() const noexcept { return position_; }
    // The message alone, without the gate's text.
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string gate_;
    std::size_t position_;
    std::string reason_;
};

// Blanks are allowed around each part. Keys are those of summary_keys;
// numbers are decimal (sign, digits, an optional fraction), no exponent.
// Throws GateSyntaxError.
Gate parse_gate(std::string_view text);

// Two lines that point at `position` in `text`, as a compiler does: the text
// indented by two blanks, then a caret under the character. Each line ends
// in a line feed.
std::string caret_lines(std::string_view text, std::size_t position);

struct GateResult {
    std::optional<double> value;      // this session's shown value
    std::optional<double> reference;  // the reference's shown value, for a limit on it
    std::optional<double> limit;
    bool passed = false;
    std::string reason;  // why it failed without a comparison; empty otherwise
    bool operator==(const GateResult&) const = default;
};

// Judges the session against the gate: values as shown (shown_value), the
// limit taken to a millionth so that ref+5% of 20 is exactly 21. A row with
// no value on either side fails with its reason. `reference` must be given
// for a gate on "ref".
GateResult judge_gate(const Gate& gate, const SessionSummary& session, const SessionSummary* reference);

}  // namespace zarvo
