// The survey window's table: one row per output row of the survey, the
// columns and texts of the command line's CSV (RowWriter), so what the
// engineer reads, copies and exports is the same text.
//
// TSurveyTableModel formats a row's texts only when the view asks for them
// and keeps the last few thousand rows' texts, so 100 000 rows cost no more
// to show than the screenful in view. Sorting reorders a permutation, never
// the rows: numeric columns (of the column table, SurveyColumns) sort by value (empty cells last), text
// columns by text, and column -1 restores file order. Rejected rows are red, rows with a warning yellow, both
// with black text.
//
// TSurveyTable is the view: uniform row heights, Ctrl+C copies the selected
// cells as tab-separated text with the column names as its first line.
#pragma once

#include "ui/survey/SurveyJob.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QStringList>
#include <QTableView>
#include <memory>
#include <optional>
#include <vector>

namespace vardel {

// The background of a row by its status, in the table, the chart's marks
// and the report: none for an ok row.
QColor SurveyRowColour(RowStatus status);

class TSurveyTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TSurveyTableModel(QObject *parent = nullptr);

    // Replaces every row at once (a reset); keeps the sort column and order.
    void SetResult(std::shared_ptr<const TSurveyResult> result);
    std::shared_ptr<const TSurveyResult> Result() const { return FResult; }

    // Between view rows and rows in file order (TSurveyResult::rows).
    long SourceRow(int viewRow) const;
    int ViewRow(long sourceRow) const;

    // The texts of one view row, one per column (unquoted, as RowWriter writes them).
    QStringList RowTexts(int viewRow) const;

    // The cells at `indexes` as tab-separated lines in view order, the first
    // line holding the names of the columns taken; tabs and line breaks inside
    // a text become spaces so the layout survives a paste.
    QString TabSeparatedText(const QModelIndexList &indexes) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    static QColor RejectedColor();
    static QColor WarningColor();

private:
    bool NumericColumn(int column) const;
    void ApplySort();
    const QStringList &Texts(long sourceRow) const;

    std::shared_ptr<const TSurveyResult> FResult;
    std::unique_ptr<RowWriter> FWriter;
    std::vector<int> FOrder; // view row -> source row
    std::vector<int> FPosition; // source row -> view row
    QStringList FHeader;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    mutable QCache<long, QStringList> FTexts;
};

// The leading columns up to the lane (file, station, lane) stay in view when
// the table is scrolled right: a second view without a frame lies over them,
// sharing the model, the selection and the vertical scrolling. The file
// column is hidden while every row comes from one file.
class TSurveyTable : public QTableView
{
    Q_OBJECT
public:
    explicit TSurveyTable(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // The selection as TSurveyTableModel::TabSeparatedText puts it on the clipboard.
    void CopySelection();
    // How many leading columns stay in view; the view lying over them.
    int FrozenColumns() const { return FFrozenCount; }
    QTableView *FrozenView() const { return FFrozen; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void UpdateFrozenColumns();
    void UpdateFrozenGeometry();

    QTableView *FFrozen = nullptr;
    int FFrozenCount = 0;
};

} // namespace vardel
