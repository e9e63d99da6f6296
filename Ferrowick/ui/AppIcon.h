#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

// An application's icon for its bundle path (on Linux: the folder or program
// that stands for the application), or a terminal symbol for a process that
// is no application. It fills whatever frame it is given.
class AppIcon : public QWidget {
    Q_OBJECT
public:
    AppIcon(const QString &path, bool isApp, QWidget *parent = nullptr);

    const QString &path() const { return path_; }
    bool isApp() const { return isApp_; }

    // The icon for a path, looked up once per path (compared exactly) and
    // kept for the life of the process. GUI thread only.
    static QIcon icon(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString path_;
    bool isApp_;
};
