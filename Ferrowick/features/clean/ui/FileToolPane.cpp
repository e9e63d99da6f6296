#include "Ferrowick/features/clean/ui/FileToolPane.h"
#include "Ferrowick/features/clean/FileToolStores.h"

#include "Ferrowick/features/clean/HomePath.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/features/clean/ui/FileActionBar.h"
#include "Ferrowick/features/clean/ui/FileRow.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Format/Format.h"

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

using Mode = CleanSection::Mode;

FileToolPane::FileToolPane(FileToolStore &store, CleanSection &section, CleanActions actions,
                           ContentUnavailableView *prompt, const QString &emptyTitle, const QString &explanation,
                           bool showDate, QWidget *parent)
    : QWidget(parent), store_(store), section_(section), actions_(std::move(actions)), prompt_(prompt)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_, 1);

    prompt_->setParent(this);
    stack_->addWidget(prompt_);
    scanning_ = new ScanningView([&section] { section.cancelScan(); }, this);
    stack_->addWidget(scanning_);
    empty_ = new ContentUnavailableView(QStringLiteral("checkmark.seal"), emptyTitle, {}, this);
    stack_->addWidget(empty_);

    listPage_ = new QWidget(this);
    auto *page = new QVBoxLayout(listPage_);
    page->setContentsMargins(18, 12, 18, 0);
    page->setSpacing(8);
    if (!explanation.isEmpty()) {
        auto *text = CleanWidgets::secondaryLabel(explanation, SystemStyle::callout(), listPage_);
        text->setObjectName(QStringLiteral("explanation"));
        text->setWordWrap(true);
        page->addWidget(text);
    }
    list_ = new QListView(listPage_);
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    model_ = new FileListModel(store_, this);
    list_->setModel(model_);
    list_->setItemDelegate(new FileRow(QDir::homePath(), showDate, actions_.reveal, list_));
    page->addWidget(list_, 1);
    stack_->addWidget(listPage_);

    // A tick (or a scan clearing them) only changes how the rows in view
    // look.
    connect(&store_, &FileToolStore::selectedFilesChanged, list_->viewport(), [this] { list_->viewport()->update(); });
    // Icons are found in the background; show each as it arrives.
    AppIcon::whenIconsArrive(list_->viewport(), [this] {
        if (list_->isVisible())
            list_->viewport()->update();
    });

    bar_ = new FileActionBar(
        store_, section_, actions_, [this] { store_.scan(); }, this);
    outer->addWidget(bar_);
    connect(&section_, &CleanSection::busyChanged, this, &FileToolPane::updateState);
}

void FileToolPane::showResult(std::optional<QList<FileListModel::Row>> rows, const QList<Core::FileEntry> &files)
{
    hasResult_ = rows.has_value();
    model_->setRows(rows ? std::move(*rows) : QList<FileListModel::Row>{});
    bar_->setFiles(files);
    updateState();
}

void FileToolPane::updateState()
{
    if (hasResult_)
        state_ = model_->rowCount() > 0 ? State::list : State::empty;
    else
        state_ = section_.busy() == mode() ? State::scanning : State::prompt;
    switch (state_) {
    case State::prompt: stack_->setCurrentWidget(prompt_); break;
    case State::scanning: stack_->setCurrentWidget(scanning_); break;
    case State::empty: stack_->setCurrentWidget(empty_); break;
    case State::list: stack_->setCurrentWidget(listPage_); break;
    }
}

// ---------------------------------------------------------------------------

namespace {

ContentUnavailableView *filePrompt(FileListStore &store, const QString &title)
{
    const Mode mode = store.mode();
    const QString description = mode == Mode::large
                                    ? QStringLiteral("Scans your home folder. Hidden folders, caches and dependency "
                                                     "folders are skipped.")
                                    : QStringLiteral("Lists items in ~/Downloads you haven't touched in a while.");
    auto *prompt = new ContentUnavailableView(CleanWidgets::symbol(mode), title, description);
    if (auto *downloads = qobject_cast<OldDownloadsStore *>(&store)) {
        auto *days = new QSpinBox;
        days->setObjectName(QStringLiteral("days"));
        days->setAccessibleName(QStringLiteral("Downloads older than, in days"));
        days->setRange(7, 720);
        days->setSingleStep(30);
        days->setPrefix(QStringLiteral("Older than "));
        days->setSuffix(QStringLiteral(" days"));
        days->setValue(downloads->oldDownloadDays());
        QObject::connect(days, &QSpinBox::valueChanged, downloads,
                         [downloads](int v) { downloads->setOldDownloadDays(v); });
        QObject::connect(downloads, &OldDownloadsStore::oldDownloadDaysChanged, days,
                         [downloads, days] { days->setValue(downloads->oldDownloadDays()); });
        prompt->addAction(days);
    }
    prompt->addAction(CleanWidgets::scanButton(store));
    return prompt;
}

} // namespace

FileListPane::FileListPane(FileListStore &store, CleanSection &section, CleanActions actions,
                           std::function<QString()> title, const QString &empty, QWidget *parent)
    : FileToolPane(store, section, std::move(actions), filePrompt(store, title()), empty, {}, true, parent),
      listStore_(store), downloads_(qobject_cast<OldDownloadsStore *>(&store)), title_(std::move(title)), empty_(empty)
{
    setObjectName(QStringLiteral("FileListPane"));
    connect(&listStore_, &FileListStore::filesChanged, this, &FileListPane::followStore);
    if (downloads_) {
        connect(downloads_, &OldDownloadsStore::folderMissingChanged, this, &FileListPane::followStore);
        connect(downloads_, &OldDownloadsStore::oldDownloadDaysChanged, this, [this] {
            prompt()->setTitle(title_());
            setFiles(files_);
        });
    }
    followStore();
}

void FileListPane::followStore()
{
    if (downloads_) {
        const std::optional<QString> &missing = downloads_->folderMissing();
        emptyView()->setSymbol(missing ? QStringLiteral("folder") : QStringLiteral("checkmark.seal"));
        emptyView()->setTitle(missing ? QStringLiteral("There is no Downloads folder at ") +
                                            abbreviatingHome(*missing, QDir::homePath()) +
                                            QStringLiteral(", or Ferrowick can't read it.")
                                      : empty_);
    }
    setFiles(listStore_.files());
}

void FileListPane::setFiles(const std::optional<QList<Core::FileEntry>> &files)
{
    files_ = files;
    if (!files) {
        showResult(std::nullopt, {});
        return;
    }
    QList<FileListModel::Row> rows;
    if (!files->isEmpty()) {
        rows.reserve(files->size() + 1);
        rows.append({title_(), std::nullopt, {}});
        for (const Core::FileEntry &f : *files)
            rows.append({{}, std::nullopt, f});
    }
    showResult(std::move(rows), *files);
}

// ---------------------------------------------------------------------------

DuplicatesPane::DuplicatesPane(DuplicatesStore &store, CleanSection &section, CleanActions actions, QWidget *parent)
    : FileToolPane(
          store, section, std::move(actions),
          [&store] {
              auto *p = new ContentUnavailableView(
                  QStringLiteral("doc.on.doc"), QStringLiteral("Find duplicate files"),
                  QStringLiteral("Compares files over 1 MB by size, then by content hash. Nothing is "
                                 "selected without your review."));
              p->addAction(CleanWidgets::scanButton(store));
              return p;
          }(),
          QStringLiteral("No duplicates over 1 MB"),
          QStringLiteral("The oldest copy in each set is kept. Everything else is pre-selected; untick "
                         "anything you want to keep."),
          true, parent)
{
    setObjectName(QStringLiteral("DuplicatesPane"));
    connect(&store, &DuplicatesStore::duplicatesChanged, this, [this, &store] { setSets(store.duplicates()); });
    setSets(store.duplicates());
}

QString DuplicatesPane::header(const Core::DuplicateSet &set)
{
    return FileListModel::Row{{}, FileListModel::SetCounts{set.files.size(), set.size(), set.wasted()}, {}}
        .headerText();
}

void DuplicatesPane::setSets(const std::optional<QList<Core::DuplicateSet>> &sets)
{
    if (!sets) {
        showResult(std::nullopt, {});
        return;
    }
    QList<FileListModel::Row> rows;
    QList<Core::FileEntry> files;
    rows.reserve(sets->size() * 4);
    files.reserve(sets->size() * 3);
    for (const Core::DuplicateSet &set : *sets) {
        rows.append({{}, FileListModel::SetCounts{set.files.size(), set.size(), set.wasted()}, {}});
        for (const Core::FileEntry &f : set.files) {
            rows.append({{}, std::nullopt, f});
            files.append(f);
        }
    }
    showResult(std::move(rows), files);
}

// ---------------------------------------------------------------------------

LeftoversPane::LeftoversPane(LeftoversStore &store, CleanSection &section, CleanActions actions, QWidget *parent)
    : FileToolPane(
          store, section, std::move(actions),
          [&store] {
              auto *p = new ContentUnavailableView(
                  QStringLiteral("archivebox"), QStringLiteral("Find app leftovers"),
                  QStringLiteral("Looks for preferences, caches and support folders of apps you've deleted."));
              p->addAction(CleanWidgets::scanButton(store));
              return p;
          }(),
          QStringLiteral("No leftovers found"),
          QStringLiteral("Support files in ~/.config, ~/.local and ~/.cache whose app no longer seems to "
                         "be installed. Review before removing; some belong to command-line tools."),
          false, parent)
{
    setObjectName(QStringLiteral("LeftoversPane"));
    connect(&store, &LeftoversStore::leftoversChanged, this, [this, &store] { setLeftovers(store.leftovers()); });
    setLeftovers(store.leftovers());
}

void LeftoversPane::setLeftovers(const std::optional<QList<Core::Leftover>> &leftovers)
{
    if (!leftovers) {
        showResult(std::nullopt, {});
        return;
    }
    QList<FileListModel::Row> rows;
    QList<Core::FileEntry> files;
    for (const Core::Leftover &l : *leftovers) {
        Core::FileEntry f;
        f.path = l.path;
        f.size = l.size;
        f.modified = Core::Date{-62135596800.0 - 1};
        rows.append({{}, std::nullopt, f});
        files.append(f);
    }
    showResult(std::move(rows), files);
}
