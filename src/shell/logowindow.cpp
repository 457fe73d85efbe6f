#include "logowindow.h"

#include "appcontext.h"
#include "platform/fbdb.h"
#include "platform/schemaupdate.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

LogoWindow::LogoWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ALogo"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(323, 297);

    QPixmap pix(323, 297);
    {
        QPainter p(&pix);
        QLinearGradient g(0, 0, 0, 297);
        g.setColorAt(0, QColor(32, 74, 135));
        g.setColorAt(1, QColor(114, 159, 207));
        p.fillRect(pix.rect(), g);
    }
    picture = new QLabel(this);
    picture->setPixmap(pix);
    picture->setScaledContents(true);
    picture->setGeometry(0, 0, 323, 297);
    picture->installEventFilter(this);

    auto label = [this](const QString &text, int pt, bool bold) {
        auto *l = new QLabel(text, this);
        QFont f = l->font();
        f.setPointSize(pt);
        f.setBold(bold);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        l->setAlignment(Qt::AlignCenter);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        return l;
    };
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(label(QStringLiteral("Орвета"), 10, false));
    layout->addWidget(label(QStringLiteral("Домсчёт"), 22, true));
    layout->addWidget(label(QStringLiteral("версия 1.0"), 9, false));
    passportLabel = label(QStringLiteral("+ Паспортный стол"), 11, true);
    passportLabel->setVisible(false);
    layout->addWidget(passportLabel);
    schemaLabel = label(QString(), 8, false);
    schemaLabel->setObjectName(QStringLiteral("LSchemaVersion"));
    // Both versions do not fit the logo's width on one line.
    schemaLabel->setWordWrap(true);
    schemaLabel->setVisible(false);
    layout->addWidget(schemaLabel);
    layout->addStretch();

    timer = new QTimer(this);
    timer->setInterval(10000);
    connect(timer, &QTimer::timeout, this, &QDialog::close);
    timer->start();
}

QString LogoWindow::schemaText(int setVersion)
{
    const QString program = QStringLiteral("версия схемы базы данных %1").arg(schema::programVersion());
    return setVersion > 0 ? program + QStringLiteral(", открытая база данных — версия %1").arg(setVersion) : program;
}

void LogoWindow::showAbout()
{
    timer->stop();
    int setVersion = 0;
    if (app().BaseConnected && app().IBDatabase1.isOpen()) {
        try {
            setVersion = schema::databaseVersion(app().IBDatabase1, QStringLiteral("main")).version;
        } catch (const fb::Error &) {
        }
    }
    schemaLabel->setText(schemaText(setVersion));
    schemaLabel->setVisible(true);
    exec();
}

void LogoWindow::keyPressEvent(QKeyEvent *) { close(); }

bool LogoWindow::eventFilter(QObject *o, QEvent *e)
{
    if (o == picture && e->type() == QEvent::MouseButtonPress) {
        close();
        return true;
    }
    return QDialog::eventFilter(o, e);
}
