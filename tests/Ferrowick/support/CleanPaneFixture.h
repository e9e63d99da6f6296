#pragma once

#include "CleanStoreFixture.h"
#include "Ferrowick/features/clean/ui/CleanActions.h"

#include <QApplication>
#include <QSet>
#include <QStringList>

#include <optional>

// The clean tools' stores over a temporary home, with the pages' confirmations
// answered by the test (never a dialog) and every reveal, folder or Trash
// opening recorded instead of done.
class CleanPaneFixture : public CleanStoreFixture {
protected:
    CleanActions actions()
    {
        CleanActions a;
        a.confirm = [this](QWidget *, const Confirmation &q, std::function<void(bool)> answer) {
            questions << q;
            if (answerLater)
                pendingAnswer = std::move(answer);
            else
                answer(answerYes);
        };
        a.reveal = [this](const QString &path) { revealed << path; };
        a.openFolder = [this](const QString &folder) { opened << folder; };
        a.openTrash = [this] { ++trashOpened; };
        a.isRunning = [this](const QString &bundleID) { return runningIDs.contains(bundleID); };
        a.choose = [](QWidget *, const QString &, const QString &, bool) { return QString(); };
        return a;
    }

    // Runs the background work, then whatever it posted back.
    void settle()
    {
        drain();
        QApplication::processEvents();
    }

    QList<Confirmation> questions;
    bool answerYes = true;
    bool answerLater = false;
    std::function<void(bool)> pendingAnswer;
    QStringList revealed;
    QStringList opened;
    int trashOpened = 0;
    QSet<QString> runningIDs;
};
