#pragma once

#include "Core/FileEntry.h"
#include "Ferrowick/features/clean/ui/CleanActions.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>

class CleanSection;
class FileToolStore;
class QLabel;
class QPushButton;

// The bar under a file list: "Rescan", what is ticked among this list's own
// files, and "Move to Trash" behind a confirmation. Ticks that belong to
// other lists are ignored here.
class FileActionBar : public QWidget {
    Q_OBJECT
public:
    FileActionBar(FileToolStore &store, CleanSection &section, const CleanActions &actions,
                  std::function<void()> rescan, QWidget *parent = nullptr);

    // The files the bar acts on: the list's whole result (empty when none).
    void setFiles(const QList<Core::FileEntry> &files);
    // Size by path, in list order; a path listed twice keeps its first size.
    const QHash<QString, quint64> &sizes() const { return sizes_; }
    // The ticked paths of this list.
    QSet<QString> selection() const;
    quint64 total() const;

    QString summary() const;
    // The confirmation's title for the current selection.
    QString confirmationTitle() const;
    bool confirming() const { return confirming_; }

    QPushButton *rescanButton() const { return rescan_; }
    QPushButton *trashButton() const { return trash_; }

    static QString summaryText(qsizetype count, quint64 total);

private:
    void refresh();
    void askToTrash();

    FileToolStore &store_;
    CleanSection &section_;
    const CleanActions &actions_;
    QHash<QString, quint64> sizes_;
    QPushButton *rescan_ = nullptr;
    QLabel *summary_ = nullptr;
    QPushButton *trash_ = nullptr;
    bool confirming_ = false;
};
