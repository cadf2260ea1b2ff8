#pragma once
// The picture of the headset's screen beside the incident list: the one
// nearest the sample the timeline's pointer is over, or nearest the chosen
// incident's worst sample.

#include "Data/screen_captures.h"

#include <cstddef>
#include <filesystem>
#include <optional>

class QLabel;
class QWidget;

namespace zarvo {

class SessionPictures {
public:
    explicit SessionPictures(QWidget* parent);

    // The pictures of the shown log, in `folder`.
    void show_captures(const std::filesystem::path& folder, const CaptureList& list);
    // The picture nearest `sample`; nothing changes while it is the one shown.
    void show_nearest(std::size_t sample);
    // The list entry shown, if any.
    std::optional<std::size_t> shown() const { return shown_; }
    const CaptureList& captures() const { return list_; }
    const std::filesystem::path& folder() const { return folder_; }

    QWidget* widget = nullptr;
    QLabel* picture = nullptr;
    QLabel* caption = nullptr;

private:
    std::filesystem::path folder_;
    CaptureList list_;
    std::optional<std::size_t> shown_;
};

}  // namespace zarvo
