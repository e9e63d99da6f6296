#pragma once

#include <QString>
#include <QWidget>

// A fraction as a whole percentage: 0.423 gives "42%"; halves go away from
// zero (0.125 gives "13%").
QString percentString(double fraction);

class AppModel;

// The page of the vitals section.
// It is handed the model it shows.
class VitalsView : public QWidget {
    Q_OBJECT
public:
    explicit VitalsView(AppModel &model, QWidget *parent = nullptr);

private:
    AppModel &model_;
};
