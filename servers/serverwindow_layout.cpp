// ServerWindow's widgets, their order for the Tab key, and its actions and keys.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "servers/chartviews.h"
#include "servers/serverfilter.h"
#include "servers/servertablemodel.h"
#include "servers/serverwindow.h"

namespace {

// These are seconds, the unit ApplySeenWithin and RequestCharts read back from the combo boxes'
// item data; seven days, for example, is 7 * 86400 = 604800.
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 24 * kHour;

// A caption of the window's own for `buddy`, whose underlined letter (Alt+letter) moves the
// focus there. Only the window's texts are captions, shown as plain text all the same.
QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // QLabel treats "&" as the mark of a shortcut letter only while it has a buddy; without one
    // the ampersand would be drawn as it stands.
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// Creates the widgets that the constructor connects afterwards, so the choices preset here start
// no filtering and no chart request. The filter must already have its source model, because the
// header calls below address columns by number and need those sections to exist. ApplyRemembered
// runs later and replaces the preset sort, filters and size where it has something to put in their
// place.
void ServerWindow::BuildLayout() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);

    // The filters, in one row.
    auto* filters = new QHBoxLayout;
    filterText_ = new QLineEdit(central);
    filterText_->setObjectName(QStringLiteral("filterText"));
    filterText_->setPlaceholderText(tr("Name, address, mode or level"));
    filterText_->setClearButtonEnabled(true);
    auto* filterLabel = BuddyLabel(tr("&Filter:"), filterText_, central);
    hasPlayers_ = new QCheckBox(tr("&Has players"), central);
    hasPlayers_->setObjectName(QStringLiteral("hasPlayers"));
    favouritesOnly_ = new QCheckBox(tr("F&avourites only"), central);
    favouritesOnly_->setObjectName(QStringLiteral("favouritesOnly"));
    seenWithin_ = new QComboBox(central);
    seenWithin_->setObjectName(QStringLiteral("seenWithin"));
    // The seconds, not the position, are what Remembered stores and ApplyRemembered looks up with
    // findData, so items can be added or moved without changing the meaning of a stored choice.
    seenWithin_->addItem(tr("hour"), kHour);
    seenWithin_->addItem(tr("24 hours"), kDay);
    seenWithin_->addItem(tr("7 days"), 7 * kDay);
    seenWithin_->addItem(tr("30 days"), 30 * kDay);
    seenWithin_->addItem(tr("all time"), qint64{0});
    // The last item, "all time", stays chosen when the remembered value matches no item; a new
    // item added after it would take over that part.
    seenWithin_->setCurrentIndex(seenWithin_->count() - 1);
    auto* seenLabel = BuddyLabel(tr("&Seen in the last:"), seenWithin_, central);
    filters->addWidget(filterLabel);
    filters->addWidget(filterText_, 1);
    filters->addWidget(hasPlayers_);
    filters->addWidget(favouritesOnly_);
    filters->addWidget(seenLabel);
    filters->addWidget(seenWithin_);
    notifications_ = new QPushButton(tr("&Notifications\u2026"), central);
    notifications_->setObjectName(QStringLiteral("notifications"));
    connect(notifications_, &QPushButton::clicked, this, &ServerWindow::EditNotifications);
    filters->addWidget(notifications_);
    settings_ = new QPushButton(tr("Se&ttings\u2026"), central);
    settings_->setObjectName(QStringLiteral("settings"));
    connect(settings_, &QPushButton::clicked, this, &ServerWindow::EditSettings);
    filters->addWidget(settings_);
    searchLan_ = new QPushButton(tr("Search the &LAN\u2026"), central);
    searchLan_->setObjectName(QStringLiteral("searchLan"));
    connect(searchLan_, &QPushButton::clicked, this, &ServerWindow::SearchLan);
    filters->addWidget(searchLan_);
    column->addLayout(filters);

    // The table above, the charts below; the user moves the line between them.
    auto* splitter = new QSplitter(Qt::Vertical, central);
    // Dragging the line stops at each pane's minimum size, so neither the table nor the charts can
    // be pushed out of sight.
    splitter->setChildrenCollapsible(false);
    table_ = new QTableView(splitter);
    table_->setObjectName(QStringLiteral("serverTable"));
    table_->setModel(filter_);
    // Switching sorting on sorts at once by whatever the header's indicator holds, so the wanted
    // column is set after it.
    table_->setSortingEnabled(true);
    table_->sortByColumn(ServerTableModel::kPlayers, Qt::DescendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With whole rows and a single selection there is at most one selected row, which is why
    // SelectedAddress can take the first.
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    // Tab would otherwise step from cell to cell and not reach the chart controls that follow the
    // table in the tab order below.
    table_->setTabKeyNavigation(false);
    table_->verticalHeader()->hide();
    // Rows one text line high (and a third for room), fixed: measuring every row's contents
    // on each pass would cost the window's thread more than anything else it does.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The header keeps section sizes at or above its minimum, and the style's own minimum may be
    // taller than a line of text, so it is lowered before the default height is set.
    table_->verticalHeader()->setMinimumSectionSize(1);
    // Multiplied before dividing to keep the third in whole numbers: a line spacing of 18 pixels
    // gives 72 / 3 = 24.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().lineSpacing() * 4 / 3);
    // Only the starting mode: FitNameColumn switches between this and a fixed minimum width as the
    // window is resized.
    table_->horizontalHeader()->setSectionResizeMode(ServerTableModel::kName, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(ServerTableModel::kFavourite,
                                                     QHeaderView::ResizeToContents);
    // Widths from the font: the widest text a column usually holds, and room for the sort mark.
    const QFontMetrics metrics = table_->fontMetrics();
    const int em = metrics.horizontalAdvance(u'M');
    // Takes the wider of sample and header text, each measured in its own font, plus two widths of
    // "M". A sample of 90 pixels, a header of 60 and an em of 12 give 90 + 24 = 114. The samples
    // are only measured, never shown; the user can still drag these columns.
    const auto fit = [&](int column, const QString& sample) {
        const QString header = model_->headerData(column, Qt::Horizontal).toString();
        const int width =
            std::max(metrics.horizontalAdvance(sample),
                     table_->horizontalHeader()->fontMetrics().horizontalAdvance(header));
        table_->horizontalHeader()->resizeSection(column, width + em * 2);
    };
    // Low enough for the narrow star column, and below any width that the fit calls set, since
    // those add the same two ems to the text.
    table_->horizontalHeader()->setMinimumSectionSize(em * 2);
    fit(ServerTableModel::kAddress, QStringLiteral("000.000.000.000"));
    fit(ServerTableModel::kMode, QStringLiteral("Capture the Flag"));
    fit(ServerTableModel::kLevel, QStringLiteral("Canyon Coast"));
    // An offline server's players cell says since when.
    fit(ServerTableModel::kPlayers, tr("not checked since %1").arg(QStringLiteral("00:00")));
    fit(ServerTableModel::kPing, tr("not checked"));
    fit(ServerTableModel::kLastSeen, QStringLiteral("0000-00-00 00:00"));
    fit(ServerTableModel::kFirstSeen, QStringLiteral("0000-00-00 00:00"));

    auto* charts = new QWidget(splitter);
    auto* chartColumn = new QVBoxLayout(charts);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    auto* chartControls = new QHBoxLayout;
    chartScope_ = new QComboBox(charts);
    chartScope_->setObjectName(QStringLiteral("chartScope"));
    // The order is fixed: RequestCharts, the selection handler, Remembered and ApplyRemembered
    // test for index 0 (selected server) and 1 (all servers).
    chartScope_->addItem(tr("the selected server"));
    chartScope_->addItem(tr("all servers together"));
    auto* scopeLabel = BuddyLabel(tr("&Charts of:"), chartScope_, charts);
    chartPeriod_ = new QComboBox(charts);
    chartPeriod_->setObjectName(QStringLiteral("chartPeriod"));
    // The data becomes ChartRequest's seconds, and the positions answer to Ctrl+1, 2 and 3 in
    // BuildActions, so a change of order here also changes those keys.
    chartPeriod_->addItem(tr("24 hours"), kDay);
    chartPeriod_->addItem(tr("7 days"), 7 * kDay);
    chartPeriod_->addItem(tr("30 days"), 30 * kDay);
    // Seven days, kept when the remembered period matches no item.
    chartPeriod_->setCurrentIndex(1);
    auto* periodLabel = BuddyLabel(tr("&Period:"), chartPeriod_, charts);
    chartControls->addWidget(scopeLabel);
    chartControls->addWidget(chartScope_);
    chartControls->addSpacing(em);
    chartControls->addWidget(periodLabel);
    chartControls->addWidget(chartPeriod_);
    chartControls->addStretch(1);
    chartColumn->addLayout(chartControls);
    // The two charts, or in their place the request to select a server.
    chartStack_ = new QStackedWidget(charts);
    chartPage_ = new QWidget(chartStack_);
    auto* chartRow = new QHBoxLayout(chartPage_);
    chartRow->setContentsMargins(0, 0, 0, 0);
    playersView_ = MakeChartView(QStringLiteral("playersChart"), chartPage_);
    hoursView_ = MakeChartView(QStringLiteral("hoursChart"), chartPage_);
    chartRow->addWidget(playersView_, 1);
    chartRow->addWidget(hoursView_, 1);
    chartsPlaceholder_ = new QLabel(tr("Select a server in the table"), chartStack_);
    chartsPlaceholder_->setObjectName(QStringLiteral("chartsPlaceholder"));
    chartsPlaceholder_->setTextFormat(Qt::PlainText);
    chartsPlaceholder_->setAlignment(Qt::AlignCenter);
    // The first page added becomes the current one; RequestCharts, called at the end of the
    // constructor, then picks between the two.
    chartStack_->addWidget(chartPage_);
    chartStack_->addWidget(chartsPlaceholder_);
    chartColumn->addWidget(chartStack_, 1);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    column->addWidget(splitter, 1);
    setCentralWidget(central);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    // UpdateStatus appends error messages to this text; as plain text, markup inside one is shown
    // literally and not rendered.
    status_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(status_, 1);

    // Each call puts the second widget directly after the first, so the pairs run from front to
    // back. A control added in between needs a pair on both sides.
    setTabOrder(filterText_, hasPlayers_);
    setTabOrder(hasPlayers_, favouritesOnly_);
    setTabOrder(favouritesOnly_, seenWithin_);
    setTabOrder(seenWithin_, notifications_);
    setTabOrder(notifications_, settings_);
    setTabOrder(settings_, searchLan_);
    setTabOrder(searchLan_, table_);
    setTabOrder(table_, chartScope_);
    setTabOrder(chartScope_, chartPeriod_);
    // The charts are pictures: the Tab key passes them by.
    playersView_->setFocusPolicy(Qt::NoFocus);
    hoursView_->setFocusPolicy(Qt::NoFocus);

    // The floor that FitNameColumn holds the Name column to, measured in the table's font like the
    // other widths.
    nameColumnMinimum_ = metrics.horizontalAdvance(QStringLiteral("Red Baron's Den")) + em * 2;

    // A size in text lines, so it keeps its proportions at any scale, wide enough for every
    // column with room for a name beside them and high enough for the charts, whatever the
    // face's proportions; within the screen.
    const int line = fontMetrics().lineSpacing();
    // Starts from a name longer than the one behind nameColumnMinimum_, so that the Name column
    // normally opens above its minimum. The scroll bar is counted because it takes its width from
    // the rows. This must come after the fit calls, whose section widths are summed here.
    int columns = metrics.horizontalAdvance(QStringLiteral("Red Baron's Den Squadron")) + em * 6 +
                  table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int column = 0; column < ServerTableModel::kColumnCount; ++column) {
        if (column != ServerTableModel::kName) {
            columns += table_->horizontalHeader()->sectionSize(column);
        }
    }
    // With 18-pixel lines and columns of 1300, this is max(1116, 1300) by 648. On a screen with
    // 1920 by 1040 available, the height rises to 693, two thirds of 1040, and the limit of nine
    // tenths, 1728 by 936, changes nothing.
    QSize size(std::max(line * 62, columns), line * 36);
    if (const QScreen* here = screen()) {
        size.setHeight(std::max(size.height(), here->availableSize().height() * 2 / 3));
        size = size.boundedTo(here->availableSize() * 9 / 10);
    }
    // ApplyRemembered starts from this size when it places the window beside its opener or in the
    // middle of the screen.
    resize(size);
}

// Run by resizeEvent through a zero timer, so the viewport already has its new width. With other
// columns of 700 and a minimum of 150, a viewport of 900 leaves 200 and the name stretches; one of
// 800 leaves 100, so the name is held at 150 and the table scrolls sideways by 50.
void ServerWindow::FitNameColumn() {
    QHeaderView* const header = table_->horizontalHeader();
    int others = 0;
    for (int column = 0; column < ServerTableModel::kColumnCount; ++column) {
        if (column != ServerTableModel::kName && !header->isSectionHidden(column)) {
            others += header->sectionSize(column);
        }
    }
    const bool roomy = table_->viewport()->width() - others >= nameColumnMinimum_;
    header->setSectionResizeMode(ServerTableModel::kName,
                                 roomy ? QHeaderView::Stretch : QHeaderView::Interactive);
    // A stretched section's size belongs to the header, so the width can be set only after the
    // mode has changed to Interactive.
    if (!roomy) {
        header->resizeSection(ServerTableModel::kName, nameColumnMinimum_);
    }
}

// Needs the table from BuildLayout. Actions on the selected server belong to the table and work
// only there; the other keys belong to the whole window.
void ServerWindow::BuildActions() {
    copyAddress_ = new QAction(tr("&Copy address"), table_);
    copyAddress_->setObjectName(QStringLiteral("copyAddress"));
    copyAddress_->setShortcut(QKeySequence::Copy);
    copyAddressAndName_ = new QAction(tr("Copy address and &name"), table_);
    copyAddressAndName_->setObjectName(QStringLiteral("copyAddressAndName"));
    copyAddressAndName_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    toggleFavourite_ = new QAction(tr("&Favourite"), table_);
    toggleFavourite_->setObjectName(QStringLiteral("toggleFavourite"));
    toggleFavourite_->setShortcuts(
        {QKeySequence(Qt::Key_Space), QKeySequence(Qt::CTRL | Qt::Key_D)});
    for (QAction* action : {copyAddress_, copyAddressAndName_, toggleFavourite_}) {
        // These keys act only while the table itself has the focus: in the filter field Ctrl+C
        // still copies text and Space still types a space.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
        table_->addAction(action);
    }
    // The context menu is made from the table's own actions, in the order they were added above.
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copyAddress_, &QAction::triggered, this, &ServerWindow::CopyAddress);
    connect(copyAddressAndName_, &QAction::triggered, this, &ServerWindow::CopyAddressAndName);
    connect(toggleFavourite_, &QAction::triggered, this, &ServerWindow::ToggleFavourite);

    // Window-wide keys.
    const auto windowKey = [this](const QKeySequence& key, auto slot) {
        auto* action = new QAction(this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        // An action's shortcut works only once the action is added to a widget; being the window's
        // child is not enough.
        addAction(action);
    };
    windowKey(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        filterText_->setFocus(Qt::ShortcutFocusReason);
        filterText_->selectAll();
    });
    windowKey(QKeySequence(Qt::Key_F5), [this] {
        QMetaObject::invokeMethod(history_->Worker(), &HistoryWorker::Reload);
        // Asked for separately because ShowServers requests charts only when the pass is new, so a
        // reload of the same pass would leave them as they were. If the pass is new, a second
        // request follows and ShowCharts drops the answer with the older serial.
        RequestCharts();
    });
    // Goes through closeEvent, so the window's place and choices are stored as with any other
    // close.
    windowKey(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
    windowKey(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { EditNotifications(); });
    windowKey(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { EditSettings(); });
    windowKey(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { SearchLan(); });
    // Period 0 becomes Ctrl+1 and item 0, up to Ctrl+3 and item 2; the bound must match the items
    // in chartPeriod_. Changing the index triggers RequestCharts through the combo box's signal,
    // while pressing the key of the current period does nothing.
    for (int period = 0; period < 3; ++period) {
        windowKey(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + period)),
                  [this, period] { chartPeriod_->setCurrentIndex(period); });
    }
}
