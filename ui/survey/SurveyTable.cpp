/*
 * Backs the survey window's table with a model that turns each result row into display texts
 * through a RowWriter and caches those texts by the row's place in file order. Sorting never moves
 * rows: ApplySort rebuilds FOrder (view row to file row) and its inverse FPosition, and every
 * view-row lookup goes through them, so SetResult and sort run ApplySort before the view reads
 * again. The view lays a second, frameless table over the leading columns up to the last lane or
 * station column. That overlay shares the model and the selection model, and scroll-bar,
 * header-resize and click connections keep it in step. Its geometry is recomputed whenever the
 * columns, the layout or the size change.
 */
#include "ui/survey/SurveyTable.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <charconv>
#include <numeric>
#include <set>

namespace vardel {

namespace {

// Texts of this many rows stay formatted: a few screenfuls either way.
constexpr int kCachedRows = 4000;

// Parses the whole text as a number, so "12a", an empty text or a value out of range gives no
// number and the cell stays text. The value is read as a double and then widened.
std::optional<long double> Number(const std::string &text)
{
    double value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

// The cache's capacity is a cost of kCachedRows, and each row's texts go in at the default cost of
// one, so up to 4000 rows are kept.
TSurveyTableModel::TSurveyTableModel(QObject *parent)
    : QAbstractTableModel(parent)
    , FTexts(kCachedRows)
{
}

// An ok row gets a default-constructed, invalid QColor, which stands for no background.
QColor SurveyRowColour(RowStatus status)
{
    switch (status) {
    case RowStatus::Error:
        return QColor(0xF6, 0xB8, 0xB3);
    case RowStatus::Warning:
        return QColor(0xFF, 0xEB, 0x99);
    case RowStatus::Ok:
        break;
    }
    return {};
}

QColor TSurveyTableModel::RejectedColor()
{
    return SurveyRowColour(RowStatus::Error);
}

QColor TSurveyTableModel::WarningColor()
{
    return SurveyRowColour(RowStatus::Warning);
}

// Every change lies between the begin and end of the reset, so the view never sees a row count
// that disagrees with FOrder. The cached texts and the writer belong to the old result and are
// dropped. A null result leaves zero rows and zero columns.
void TSurveyTableModel::SetResult(std::shared_ptr<const TSurveyResult> result)
{
    beginResetModel();
    FResult = std::move(result);
    FTexts.clear();
    FHeader.clear();
    FWriter.reset();
    if (FResult) {
        FWriter = std::make_unique<RowWriter>(FResult->options, FResult->withExtraColumns);
        for (const std::string &name : FResult->header)
            FHeader << QString::fromStdString(name);
    }
    // A sort column beyond the new header falls back to -1, which is file order; one still in
    // range is applied again to the new rows.
    if (FSortColumn >= columnCount())
        FSortColumn = -1;
    ApplySort();
    endResetModel();
}

// A row outside the table gives -1 instead of failing. For example, with FOrder {2, 0, 1}, view
// row 0 is file row 2 and view row 3 gives -1.
long TSurveyTableModel::SourceRow(int viewRow) const
{
    return viewRow >= 0 && std::size_t(viewRow) < FOrder.size() ? FOrder[std::size_t(viewRow)] : -1;
}

// Inverse of SourceRow: with FOrder {2, 0, 1}, FPosition is {1, 2, 0}, so file row 2 shows at view
// row 0.
int TSurveyTableModel::ViewRow(long sourceRow) const
{
    return sourceRow >= 0 && std::size_t(sourceRow) < FPosition.size() ? FPosition[std::size_t(sourceRow)]
                                                                       : -1;
}

int TSurveyTableModel::rowCount(const QModelIndex &parent) const
{
    // Every result row is shown, so the count does not depend on the sort.
    return parent.isValid() || !FResult ? 0 : int(FResult->rows.size());
}

int TSurveyTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FHeader.size());
}

// Formats a row only when the cache misses, keyed by its row in file order, so texts made before a
// sort are reused after it. The cache takes ownership of the list it is given. FWriter and FResult
// must be set and sourceRow must be in range; callers pass rows taken from FOrder or SourceRow.
const QStringList &TSurveyTableModel::Texts(long sourceRow) const
{
    if (QStringList *cached = FTexts.object(sourceRow))
        return *cached;
    auto *texts = new QStringList;
    for (const std::string &field : FWriter->Fields(FResult->rows[std::size_t(sourceRow)]))
        *texts << QString::fromStdString(field);
    FTexts.insert(sourceRow, texts);
    return *texts;
}

// Returns a copy of the texts, or an empty list for a view row outside the table.
QStringList TSurveyTableModel::RowTexts(int viewRow) const
{
    const long source = SourceRow(viewRow);
    return source < 0 ? QStringList() : Texts(source);
}

// A row past rowCount or a column past the header gives an empty value. Otherwise the view row
// maps through FOrder to the row in file order, which supplies both the texts and the status.
QVariant TSurveyTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !FResult || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const long source = FOrder[std::size_t(index.row())];
    const SurveyRow &row = FResult->rows[std::size_t(source)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        // value() gives an empty text when the writer yields fewer fields than the header has
        // columns. For the file column, section(-1) keeps the text after the last slash, so
        // a/b/run1.csv shows as run1.csv.
        const QString text = Texts(source).value(index.column());
        // The file column names the file alone; the full path is its tip.
        if (role == Qt::DisplayRole && FHeader[index.column()] == QLatin1String("file"))
            return text.section(QLatin1Char('/'), -1);
        // Only the file and status columns have tips, and each tip is the cell's full text. Every
        // other cell gives no tip.
        if (role == Qt::ToolTipRole && FHeader[index.column()] != QLatin1String("file")
            && FHeader[index.column()] != QLatin1String("status"))
            return {};
        return text;
    }
    case Qt::TextAlignmentRole:
        // Columns the writer's column table marks as numeric align right; all others align left.
        return NumericColumn(index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                             : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // Only rejected rows and rows with a warning get a background; ok rows keep the view's
        // alternating colours.
        return row.status == RowStatus::Ok ? QVariant() : QVariant(SurveyRowColour(row.status));
    case Qt::ForegroundRole:
        // Readable on the row colours whatever the desktop's theme.
        return row.status == RowStatus::Ok ? QVariant() : QVariant(QColor(Qt::black));
    default:
        return {};
    }
}

QVariant TSurveyTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < FHeader.size() ? QVariant(FHeader[section]) : QVariant();
    // The vertical header counts view rows from one, so after a sort it still reads 1, 2, 3 and
    // does not follow the rows.
    return section + 1;
}

bool TSurveyTableModel::NumericColumn(int column) const
{
    // False before any result, because there is no writer yet, and for any column beyond the
    // writer's column table.
    return FWriter && column >= 0 && std::size_t(column) < FWriter->Columns().size()
        && FWriter->Columns()[std::size_t(column)].numeric;
}

void TSurveyTableModel::sort(int column, Qt::SortOrder order)
{
    // The header can report the same sort again; returning here avoids a needless layout change.
    if (column == FSortColumn && order == FSortOrder)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes, such as the current cell and the selection, are noted by their row in
    // file order before the sort. After it they move to that row's new view position, so they
    // follow their rows.
    const QModelIndexList before = persistentIndexList();
    std::vector<long> sources;
    for (const QModelIndex &index : before)
        sources.push_back(SourceRow(index.row()));
    // Any column outside the table, including -1, restores file order.
    FSortColumn = column >= 0 && column < columnCount() ? column : -1;
    FSortOrder = order;
    ApplySort();
    QModelIndexList after;
    for (std::size_t i = 0; i < sources.size(); ++i)
        after << index(ViewRow(sources[i]), before[int(i)].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TSurveyTableModel::ApplySort()
{
    // The identity permutation is file order, and it stays as it is when no column is sorted.
    const std::size_t count = FResult ? FResult->rows.size() : 0;
    FOrder.resize(count);
    std::iota(FOrder.begin(), FOrder.end(), 0);
    if (FSortColumn >= 0 && count > 0) {
        const int column = FSortColumn;
        const bool descending = FSortOrder == Qt::DescendingOrder;
        const auto &rows = FResult->rows;
        // One key per row, worked out once: a number when the cell holds one,
        // else its text. Numbers come before texts, empty cells last, in
        // either order.
        struct Key
        {
            int kind; // 0 number, 1 text, 2 empty
            long double number;
            std::string text;
        };
        // Keys are worked out once per row before sorting, so no comparison formats or parses a
        // cell.
        std::vector<Key> keys(count);
        const bool numeric = NumericColumn(column);
        for (std::size_t i = 0; i < count; ++i) {
            Key &key = keys[i];
            std::optional<long double> value;
            std::string text;
            const SurveyColumn &c = FWriter->Columns()[std::size_t(column)];
            const Cell cell = c.value(rows[i], c.index);
            // The cell comes from the column's own accessor, not from the formatted texts. In a
            // text column, a text that parses whole as a number sorts as a number. In a numeric
            // column, a text cell gets no value and counts as empty, and so does an empty text
            // anywhere.
            if (cell.HasNumber()) {
                value = cell.Number();
            } else if (!numeric && cell.kind == Cell::Text) {
                text = cell.text;
                value = Number(text); // numeric stations sort by value
            }
            if (value)
                key = { 0, *value, {} };
            else if (!text.empty())
                key = { 1, 0, std::move(text) };
            else
                key = { 2, 0, {} };
        }
        // stable_sort keeps file order among equal keys, and among all empty cells, because kind 2
        // never compares less. Descending flips only the comparison within a kind. For example,
        // descending over 5, "abc", 12 and an empty cell gives 12, 5, abc, then the empty cell.
        std::stable_sort(FOrder.begin(), FOrder.end(), [&](int a, int b) {
            const Key &x = keys[std::size_t(a)];
            const Key &y = keys[std::size_t(b)];
            if (x.kind != y.kind)
                return x.kind < y.kind;
            if (x.kind == 2)
                return false;
            const bool less = x.kind == 0 ? x.number < y.number : x.text < y.text;
            const bool greater = x.kind == 0 ? y.number < x.number : y.text < x.text;
            return descending ? greater : less;
        });
    }
    // FPosition is rebuilt after every change to FOrder, because ViewRow relies on it.
    FPosition.assign(count, 0);
    for (std::size_t view = 0; view < count; ++view)
        FPosition[std::size_t(FOrder[view])] = int(view);
}

// The rows and columns taken are the union over all the indexes, so a ragged selection becomes a
// rectangle whose unselected cells are left empty. For example, cells (0,1) and (2,3) give a
// header line with columns 1 and 3, then rows 0 and 2, each with one filled field and one empty
// field. Indexes of other models are ignored, and if none are left the text is empty.
QString TSurveyTableModel::TabSeparatedText(const QModelIndexList &indexes) const
{
    std::set<int> rows;
    std::set<int> columns;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.model() == this) {
            rows.insert(index.row());
            columns.insert(index.column());
        }
    }
    if (rows.empty())
        return {};
    QSet<quint64> selected;
    for (const QModelIndex &index : indexes)
        selected.insert(quint64(index.row()) << 32 | quint32(index.column()));
    const auto clean = [](QString text) {
        for (QChar &c : text)
            if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                c = QLatin1Char(' ');
        return text;
    };
    QString out;
    QStringList line;
    for (int column : columns)
        line << clean(FHeader[column]);
    out += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int row : rows) {
        // std::set iterates in ascending order, which is view order, so the lines follow the sort
        // shown on screen.
        const QStringList &texts = Texts(SourceRow(row));
        line.clear();
        for (int column : columns)
            line << (selected.contains(quint64(row) << 32 | quint32(column)) ? clean(texts.value(column))
                                                                             : QString());
        out += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

TSurveyTable::TSurveyTable(QWidget *parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("table"));
    // Rows are selected whole and never edited.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // Tab and Shift+Tab leave the table for the next control; the arrow keys
    // move within it.
    setTabKeyNavigation(false);
    setAlternatingRowColors(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed row height, the font's height plus six pixels, lets the view place rows without
    // measuring each one. This keeps large results cheap to scroll.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    // With the indicator on no column, enabling sorting on the next line asks for column -1, which
    // is the file order the model already has.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// The overlay is built on the first call only. Later calls just give it the new model and this
// view's selection model, which the base setModel has just replaced, so both views select the same
// rows.
void TSurveyTable::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    if (!FFrozen) {
        FFrozen = new QTableView(this);
        FFrozen->setObjectName(QStringLiteral("frozen"));
        FFrozen->setFocusPolicy(Qt::NoFocus);
        FFrozen->verticalHeader()->hide();
        FFrozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        FFrozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FFrozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FFrozen->setFrameShape(QFrame::NoFrame);
        FFrozen->setSelectionBehavior(QAbstractItemView::SelectRows);
        FFrozen->setSelectionMode(QAbstractItemView::ExtendedSelection);
        FFrozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FFrozen->setWordWrap(false);
        FFrozen->setAlternatingRowColors(true);
        FFrozen->setVerticalScrollMode(verticalScrollMode());
        FFrozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        FFrozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        FFrozen->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid palette(mid); }"));
        // Its selection reads as the table's, though it never has the focus.
        QPalette palette = FFrozen->palette();
        palette.setColor(
            QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
            palette.color(QPalette::Active, QPalette::HighlightedText));
        FFrozen->setPalette(palette);
        // Keeps the overlay above the viewport, so it is painted over the cells it covers.
        viewport()->stackUnder(FFrozen);
        // The two vertical scroll bars drive each other. setValue with an unchanged value emits
        // nothing, so the pair does not loop.
        connect(FFrozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, FFrozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
        // Widths follow the table's own columns. Only the frozen ones are copied, and the overlay
        // is then resized to their new total.
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            if (section < FFrozenCount) {
                FFrozen->setColumnWidth(section, size);
                UpdateFrozenGeometry();
            }
        });
        // Sorting by a frozen column's header sorts the table.
        FFrozen->horizontalHeader()->setSectionsClickable(true);
        // The overlay's header clicks are sent on through this view's header, which sorts as
        // though the table's own header had been clicked.
        connect(FFrozen->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { horizontalHeader()->sectionClicked(section); });
        // Double clicks on the overlay reach whoever listens to this view.
        connect(FFrozen, &QAbstractItemView::doubleClicked, this, &QAbstractItemView::doubleClicked);
    }
    FFrozen->setModel(model);
    FFrozen->setSelectionModel(selectionModel());
    if (model) {
        // After a reset or a sort, the frozen count and the hidden columns are worked out again,
        // since the header may have changed.
        connect(model, &QAbstractItemModel::modelReset, this, &TSurveyTable::UpdateFrozenColumns);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TSurveyTable::UpdateFrozenColumns);
    }
    UpdateFrozenColumns();
}

// The frozen part ends at the last lane or station column found. For example, with a header of
// file, station, lane, d0, the first three columns stay in view. Any other model freezes nothing
// and hides the overlay.
void TSurveyTable::UpdateFrozenColumns()
{
    if (!FFrozen)
        return;
    QAbstractItemModel *model = this->model();
    const int columns = model ? model->columnCount() : 0;
    bool manyFiles = false;
    FFrozenCount = 0;
    if (auto *survey = qobject_cast<TSurveyTableModel *>(model)) {
        for (int c = 0; c < columns; ++c) {
            const QString name = survey->headerData(c, Qt::Horizontal).toString();
            if (name == QLatin1String("lane") || name == QLatin1String("station"))
                FFrozenCount = c + 1;
        }
        const auto result = survey->Result();
        // The file column is shown only when the result came from more than one file.
        manyFiles = result && result->files.size() > 1;
        for (int c = 0; c < columns; ++c)
            if (survey->headerData(c, Qt::Horizontal).toString() == QLatin1String("file"))
                setColumnHidden(c, !manyFiles);
    }
    for (int c = 0; c < columns; ++c) {
        // The overlay shows only the frozen columns the table itself shows, each at the table's
        // width, and it draws no sort indicator of its own.
        FFrozen->setColumnHidden(c, c >= FFrozenCount || isColumnHidden(c));
        if (c < FFrozenCount)
            FFrozen->setColumnWidth(c, columnWidth(c));
    }
    FFrozen->horizontalHeader()->setSortIndicatorShown(false);
    FFrozen->setVisible(FFrozenCount > 0);
    UpdateFrozenGeometry();
}

// The overlay sits right of the vertical header and inside the frame. It is as wide as the visible
// frozen columns and as tall as the header and viewport together, so it covers the frozen cells
// and their headings.
void TSurveyTable::UpdateFrozenGeometry()
{
    if (!FFrozen)
        return;
    int width = 0;
    for (int c = 0; c < FFrozenCount; ++c)
        if (!isColumnHidden(c))
            width += columnWidth(c);
    FFrozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), width,
        viewport()->height() + horizontalHeader()->height());
}

void TSurveyTable::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The base class first lays out the headers and the viewport, whose sizes the overlay then
    // takes.
    UpdateFrozenGeometry();
}

// For a frozen cell, the target becomes the same row's first unfrozen column, which still brings
// the row into view vertically.
void TSurveyTable::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // A cell under the frozen columns is not scrolled to sideways.
    if (index.column() >= FFrozenCount)
        QTableView::scrollTo(index, hint);
    else if (index.isValid())
        QTableView::scrollTo(model()->index(index.row(), FFrozenCount), hint);
}

// Does nothing without the survey model or a selection model, and leaves the clipboard alone when
// there is nothing to copy.
void TSurveyTable::CopySelection()
{
    auto *model = qobject_cast<TSurveyTableModel *>(this->model());
    if (!model || !selectionModel())
        return;
    const QString text = model->TabSeparatedText(selectionModel()->selectedIndexes());
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TSurveyTable::keyPressEvent(QKeyEvent *event)
{
    // The platform's copy keys are handled here, before the base view could act on them.
    if (event == QKeySequence::Copy) {
        CopySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace vardel
