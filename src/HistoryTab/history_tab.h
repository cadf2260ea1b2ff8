#pragma once
// The History tab: the sessions of one app in the history, on one headset
// model or all, as a table and as the trend of one figure across builds, each
// session that is worse than the builds before it marked. A double-click
// opens a session's log as the Session tab's reference.

#include "HistoryTab/history_jobs.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QFrame;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace zarvo {

class HistoryTab {
public:
    explicit HistoryTab(QWidget* parent);
    HistoryTab(const HistoryTab&) = delete;
    HistoryTab& operator=(const HistoryTab&) = delete;

    // Reads the history again for the chosen app, model and figure; the
    // answer arrives later through the event loop.
    void refresh();
    // Whether an answer is still awaited.
    bool loading() const { return awaited_ != 0; }
    const HistoryListing& listing() const { return listing_; }
    // Opens the log of the table's row, when its file is there.
    void open_row(int row);

    // Called with a session's log when the user opens it.
    std::function<void(const std::filesystem::path&)> on_open_log;

    QFrame* page = nullptr;
    QComboBox* app_box = nullptr;
    QComboBox* device_box = nullptr;
    QComboBox* key_box = nullptr;
    QPushButton* refresh_button = nullptr;
    QLabel* status_label = nullptr;
    // "Add every exported session": after each export that succeeded, the
    // window adds the exported logs.
    QCheckBox* add_exported_box = nullptr;
    QTableWidget* table = nullptr;
    QCustomPlot* chart = nullptr;
    HistoryJobs jobs;

private:
    void show_listing(HistoryListing listing);
    void fill_choices();
    void fill_table();
    void draw_trend();
    std::string chosen_key() const;

    HistoryListing listing_;
    std::uint64_t requests_ = 0;
    std::uint64_t awaited_ = 0;  // the request whose answer counts; 0 for none
    bool filling_ = false;       // the boxes are being filled from code
};

}  // namespace zarvo
