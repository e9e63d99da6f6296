#pragma once

#include "Core/Date.h"
#include "Ferrowick/features/history/HistoryRules.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class ByAppChart;
class ContentUnavailableView;
class MemoryHistory;
class QLabel;
class QScrollArea;
class QStackedLayout;
class SegmentedControl;
class TotalChart;

// The page of the history section: memory in use over the last 1, 6 or 24
// hours with its peak and the machine's physical memory, the heaviest apps
// one line each, and the apps the guard engine suspects of leaking. It
// records nothing: everything is derived afresh from the recorded history,
// names and leak rates whenever one of them changes.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<Core::Date()>;

    // Shows `history` on the system's clock and physical memory.
    explicit HistoryView(MemoryHistory &history, QWidget *parent = nullptr);
    // Shows `history` with a clock and a physical memory in bytes of its own.
    HistoryView(MemoryHistory &history, Clock now, quint64 physicalMemory, QWidget *parent = nullptr);

    // --- The page's state ---
    // The range in hours: 1, 6 or 24; 24 on a new page.
    int hours = 24;
    // The moment under the pointer in either chart.
    std::optional<Core::Date> hoverDate;
    void setHours(int value);
    void setHoverDate(std::optional<Core::Date> date);

    // --- The page ---
    void refresh();
    const HistoryRules::Prepared &prepared() const { return prepared_; }

    ContentUnavailableView *emptyView() const { return empty_; }
    SegmentedControl *rangePicker() const { return picker_; }
    QLabel *peakLabel() const { return peak_; }
    QLabel *heaviestLabel() const { return heaviest_; }
    TotalChart *totalChart() const { return totalChart_; }
    ByAppChart *byAppChart() const { return byAppChart_; }
    QWidget *leaksCard() const { return leaksCard_; }
    QStringList shownLeakRows() const;
    QScrollArea *scrollArea() const { return scroll_; }

private:
    void build();

    MemoryHistory &history_;
    Clock now_;
    quint64 physicalMemory_ = 0;
    HistoryRules::Prepared prepared_;

    QStackedLayout *stack_ = nullptr;
    ContentUnavailableView *empty_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    SegmentedControl *picker_ = nullptr;
    QWidget *peakItem_ = nullptr;
    QLabel *peak_ = nullptr;
    QWidget *heaviestItem_ = nullptr;
    QLabel *heaviest_ = nullptr;
    TotalChart *totalChart_ = nullptr;
    ByAppChart *byAppChart_ = nullptr;
    QWidget *leaksCard_ = nullptr;
    QWidget *leakRowsBox_ = nullptr;
    QList<QLabel *> leakLabels_;
};
