#pragma once

#include "Ferrowick/ui/Format.h"

#include <QWidget>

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
