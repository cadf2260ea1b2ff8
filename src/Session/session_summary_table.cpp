/*
 * Fills a table of summary rows with the session's, the reference's, the change and the
 * selection's figures, plus one column per stretch, and renders the same figures as clipboard
 * text. The constructor makes every item of the five fixed columns once, so show only sets texts,
 * fonts and column visibility; stretch columns are appended after the selection column by
 * show_stretches and their items are made on first use. clipboard_text follows the same choice of
 * what to show: the session alone, the reference alone when the session has no samples, or the
 * comparison with a trailing worse cell per row.
 */
#include "Session/session_summary_table.h"

#include "Data/session_compare.h"
#include "Data/session_text.h"
#include "Session/session_caption.h"

#include <QHeaderView>
#include <QTableWidget>

#include <sstream>

namespace zarvo {

namespace {

// Where a row has no value.
constexpr const char* no_value = "\u2014";

// Collects the translated captions, indexed by each row's enum value, and the headings that
// summary_text and comparison_text use; no_value is the same dash the table shows.
SummaryTexts summary_texts()
{
    SummaryTexts texts;
    for (SummaryRow row : summary_rows)
        texts.captions[static_cast<std::size_t>(row)] = text_of(std::string(summary_row_info(row).caption));
    texts.row_heading = text_of("Summary");
    texts.session = text_of("This session");
    texts.reference = text_of("Reference");
    texts.change = text_of("Change");
    texts.no_value = no_value;
    return texts;
}

// Items are enabled and selectable but never editable, and vertical centring is always added to
// the given horizontal alignment; the table takes the item over through setItem.
QTableWidgetItem* cell_item(Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem;
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QString value_text(SummaryRow row, const std::optional<double>& value)
{
    return QString::fromStdString(value_cell(row, value, no_value));
}

}  // namespace

// Keeps the session's stretch order, and a stretch is compared only when a reference is given and
// find_stretch finds one of the same name. For example, session stretches A and B against
// reference stretches B and C give columns A without a comparison and B with one; C is not shown.
std::vector<StretchColumn> stretch_columns(const std::vector<StretchSummary>& session,
                                           const std::vector<StretchSummary>* reference)
{
    std::vector<StretchColumn> columns;
    for (const StretchSummary& stretch : session) {
        StretchColumn column{stretch.stretch.name, stretch.summary, std::nullopt};
        if (reference) {
            if (const StretchSummary* other = find_stretch(*reference, stretch.stretch.name))
                column.comparison = compare_sessions(stretch.summary, other->summary);
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

SessionSummaryTable::SessionSummaryTable(QWidget* parent)
{
    // Rows are the summary rows and the five fixed columns come first; stretch columns are added
    // later by show_stretches.
    table = new QTableWidget(static_cast<int>(summary_row_count), 5, parent);
    table->setHorizontalHeaderLabels({session_text("Summary"), session_text("This session"),
                                      session_text("Reference"), session_text("Change"),
                                      session_text("Selection")});
    table->verticalHeader()->hide();
    // Rows as tight as the text allows, so that every figure shows at once.
    const int row_height = table->fontMetrics().height() + 4;
    table->verticalHeader()->setMinimumSectionSize(row_height);
    table->verticalHeader()->setDefaultSectionSize(row_height);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    // The figures' columns fit their contents; the stretch columns after
    // them are sized once, when they come (see show_stretches).
    for (int column = caption_column; column <= selection_column; ++column)
        table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    for (SummaryRow row : summary_rows) {
        const int at = static_cast<int>(row);
        QTableWidgetItem* caption = cell_item(Qt::AlignLeft);
        caption->setText(session_text(std::string(summary_row_info(row).caption)));
        table->setItem(at, caption_column, caption);
        for (int column : {session_column, reference_column, change_column, selection_column})
            table->setItem(at, column, cell_item(Qt::AlignRight));
    }
    // Shows empty figures once so the column visibility is settled before the first review: with
    // no samples and no reference only the session column stays visible.
    show(SummaryFigures{});
}

void SessionSummaryTable::show(const SummaryFigures& figures)
{
    // The session column hides only when the session has no samples and a reference exists, and
    // the change needs both. Samples with a reference show session, reference and change; no
    // samples with a reference show the reference alone; no reference shows the session alone.
    const bool show_session = figures.session_has_samples || !figures.reference;
    const bool compare = figures.session_has_samples && figures.reference;
    std::optional<SessionComparison> comparison;
    if (compare)
        comparison = compare_sessions(figures.session, *figures.reference);

    const QString worse = session_text("worse");
    for (SummaryRow row : summary_rows) {
        const int at = static_cast<int>(row);
        table->item(at, session_column)->setText(value_text(row, figures.session[row]));
        table->item(at, reference_column)
            ->setText(figures.reference ? value_text(row, (*figures.reference)[row]) : QString());
        table->item(at, selection_column)
            ->setText(figures.selection ? value_text(row, (*figures.selection)[row]) : QString());
        QTableWidgetItem* change = table->item(at, change_column);
        const bool is_worse = comparison && (*comparison)[row].worse;
        // Text, boldness and colour are set on every call, so a row that stops being worse returns
        // to plain text.
        QString text = comparison ? QString::fromStdString(change_cell(row, (*comparison)[row], no_value)) : QString();
        if (is_worse)
            text += "  " + worse;
        change->setText(text);
        QFont font = change->font();
        font.setBold(is_worse);
        change->setFont(font);
        change->setForeground(is_worse ? QBrush(QColor(0xB0, 0x00, 0x00)) : QBrush());
    }
    // Falls back to the plain heading when there is no selection, in which case the column is
    // hidden below anyway.
    table->horizontalHeaderItem(selection_column)
        ->setText(figures.selection ? figures.selection_heading : session_text("Selection"));
    table->setColumnHidden(session_column, !show_session);
    table->setColumnHidden(reference_column, !figures.reference);
    table->setColumnHidden(change_column, !compare);
    table->setColumnHidden(selection_column, !figures.selection);
    show_stretches(figures.stretches);
}

void SessionSummaryTable::show_stretches(const std::vector<StretchColumn>& stretches)
{
    // A long session has hundreds of stretches and a new review every
    // second: only what changed is touched, and a stretch column is sized to
    // its contents only when it comes or is renamed, as sizing every column
    // at each change costs the UI thread most of its time.
    const int first = selection_column + 1;
    // Five fixed columns plus one per stretch; for example three stretches give eight columns, the
    // stretches at 5 to 7, and fewer stretches than before drop the trailing columns.
    const int count = first + static_cast<int>(stretches.size());
    if (table->columnCount() != count)
        table->setColumnCount(count);
    const QString worse = session_text("worse");
    const QString versus = "\n" + session_text("vs reference");
    for (std::size_t n = 0; n < stretches.size(); ++n) {
        const StretchColumn& stretch = stretches[n];
        const int column = first + static_cast<int>(n);
        // Names come from the app: shown as they are, never as markup.
        const QString heading = QString::fromStdString(stretch.name) + (stretch.comparison ? versus : QString());
        bool fit = false;
        // A missing header or a changed text marks the column as new or renamed, and only then is
        // it fitted to its contents.
        if (QTableWidgetItem* header = table->horizontalHeaderItem(column); !header || header->text() != heading) {
            table->setHorizontalHeaderItem(column, new QTableWidgetItem(heading));
            fit = true;
        }
        for (SummaryRow row : summary_rows) {
            const int at = static_cast<int>(row);
            // Columns added by setColumnCount start without items, so each cell is made the first
            // time it is needed.
            if (!table->item(at, column))
                table->setItem(at, column, cell_item(Qt::AlignRight));
            QTableWidgetItem* cell = table->item(at, column);
            QString text = value_text(row, stretch.summary[row]);
            const bool is_worse = stretch.comparison && (*stretch.comparison)[row].worse;
            if (stretch.comparison) {
                text += "  " + QString::fromStdString(change_cell(row, (*stretch.comparison)[row], no_value));
                if (is_worse)
                    text += "  " + worse;
            }
            // Setting the text only when it differs keeps unchanged cells from being redrawn at
            // every review.
            if (cell->text() != text)
                cell->setText(text);
            // Boldness doubles as the record of whether the cell is marked worse, so font and
            // colour are touched only when that state flips.
            if (cell->font().bold() != is_worse) {
                QFont font = cell->font();
                font.setBold(is_worse);
                cell->setFont(font);
                cell->setForeground(is_worse ? QBrush(QColor(0xB0, 0x00, 0x00)) : QBrush());
            }
        }
        // Showing the column is done only when it is hidden, again to avoid touching unchanged
        // columns.
        if (table->isColumnHidden(column))
            table->setColumnHidden(column, false);
        if (fit)
            table->resizeColumnToContents(column);
    }
}

std::string SessionSummaryTable::clipboard_text(const SummaryFigures& figures)
{
    const SummaryTexts texts = summary_texts();
    std::string text;
    // Without a reference the session's summary is copied even when it has no samples; a reference
    // with an empty session copies the reference alone.
    if (!figures.reference) {
        text = summary_text(figures.session, texts.session, texts);
    } else if (!figures.session_has_samples) {
        text = summary_text(*figures.reference, texts.reference, texts);
    } else {
        const SessionComparison comparison = compare_sessions(figures.session, *figures.reference);
        // A fifth cell marks a change for the worse, as the table does.
        const std::string marked = '\t' + text_of("worse");
        // The loop relies on comparison_text giving a heading line and then one line per row in
        // summary_rows order, so each worse cell lands on its own row; for instance a worse third
        // row gets a tab and the word at the end of its line.
        std::istringstream lines(comparison_text(comparison, texts));
        std::string line;
        std::getline(lines, line);
        text += line + '\n';
        for (SummaryRow row : summary_rows) {
            std::getline(lines, line);
            text += line + (comparison[row].worse ? marked : std::string()) + '\n';
        }
    }
    // The selection and then every stretch each follow after a blank line; a compared stretch gets
    // its name as a line above the comparison, since comparison_text has no title of its own.
    if (figures.selection)
        text += '\n' + summary_text(*figures.selection, figures.selection_heading.toStdString(), texts);
    for (const StretchColumn& stretch : figures.stretches) {
        text += '\n' + (stretch.comparison ? stretch.name + '\n' + comparison_text(*stretch.comparison, texts)
                                           : summary_text(stretch.summary, stretch.name, texts));
    }
    return text;
}

}  // namespace zarvo
