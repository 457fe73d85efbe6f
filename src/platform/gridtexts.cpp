#include "gridtexts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QSet>
#include <QTranslator>

namespace gridtexts {

namespace {

struct Row {
    const char *english;
    const char *russian;
};

// In the order the texts are assigned; a later row of the same English text
// wins. Where one English wording names several texts of different groups
// ("None", "True", "AND"), the grid's own wording is the one kept last.
const Row kRows[] = {
    // General texts and the editors.
    {"Can't create the registry key: \\%s", "Невозможно создать ключ реестра: \\%s"},
    {"Invalid property element: %s", "Invalid property element: %s"},
    {"True", "истина"},
    {"False", "ложь"},
    {"True", "Истина"},
    {"False", "Ложь"},
    {"&OK", "&Ok"},
    {"&Cancel", "&Отмена"},
    {"&Close", "&Закрыть"},
    {"(MEMO)", "(МЕМО)"},
    {"(memo)", "(мемо)"},
    {"(PICTURE)", "(РИСУНОК)"},
    {"(picture)", "(рисунок)"},
    {"&Undo", "&Отменить"},
    {"&Redo", "&Повторить"},
    {"Select &All", "Выделить &все"},
    {"Cu&t", "&Вырезать"},
    {"&Copy", "&Копировать"},
    {"&Paste", "В&ставить"},
    {"&Delete", "&Удалить"},
    {"&Load...", "&Загрузить..."},
    {"Save &As...", "Сохранить &как..."},
    {"Today", "Сегодня"},
    {"Clear", "Очистить"},
    {"Now", "Сейчас"},
    {"OK", "Ok"},
    {"Invalid Date", "Неверная дата"},
    {"today", "сегодня"},
    {"yesterday", "вчера"},
    {"tomorrow", "завтра"},
    {"Sunday", "Воскресенье"},
    {"Monday", "Понедельник"},
    {"Tuesday", "Вторник"},
    {"Wednesday", "Среда"},
    {"Thursday", "Четверг"},
    {"Friday", "Пятница"},
    {"Saturday", "Суббота"},
    {"first", "первый"},
    {"second", "второй"},
    {"third", "трерий"},
    {"fourth", "четвертый"},
    {"fifth", "пятый"},
    {"sixth", "шестой"},
    {"seventh", "седьмой"},
    {"bom", "Начало месяца"},
    {"eom", "Конец месяца"},
    {"now", "Сейчас"},
    {"Error", "Ошибка"},
    {"Stream read error", "Ошибка чтения потока"},
    {"Stream write error", "Ошибка записи потока"},
    {"Item already exists", "Элемент уже существует"},
    {"RecordIndex out of range", "RecordIndex вне диапазона"},
    {"ItemIndex out of range", "ItemIndex вне диапазона"},
    {"This operation is not supported in provider mode", "Эта операция не поддерживается в режиме провайдера"},
    {"Invalid stream format", "Неверный формат потока"},
    {"RowIndex out of range", "RowIndex вне диапазона"},
    {"Could not convert to numeric value", "Невозможно преобразовать в число"},
    {"Circular referencing is not allowed", "Циклические ссылки не допускаются"},
    {"An error occured during posting edit value", "Ошибка при записи значения"},
    {"Could not convert to time", "Невозможно преобразовать во время"},
    {"Invalid input value. Use escape key to abandon changes",
     "Неверное значение. Нажмите Esc для отмены изменений"},
    {"Value out of bounds", "Значение вне диапазона"},
    // Regular expressions and masks.
    {"Line", "Строка"},
    {"Char", "Символ"},
    {"Illegal '%s'", "Недопустимый '%s'"},
    {"Missing '%s'", "Отсутствует '%s'"},
    {"The edit value is invalid", "Неверное значение"},
    {"None", "Нет"},
    // Styles and tab controls.
    {"Tabs.Count = 0", "Tabs.Count , 0"},
    {"There are no visible tabs", "Нет видимых вкладок"},
    // Grid column menu and footer.
    {"None", "Никто"},
    {"Sort Ascending", "Сортировка по возрастанию"},
    {"Sort Descending", "Сортировка по убыванию"},
    {"Group By This Field", "Группировать по этому полю"},
    {"Group By Box", "Область группировки"},
    {"Alignment", "Выравнивание"},
    {"Align Left", "влево"},
    {"Align Right", "вправо"},
    {"Align Center", "по центру"},
    {"Remove This Column", "Удалить этот столбец"},
    {"Field Chooser", "Селектор полей"},
    {"Best Fit", "Оптимальная подгонка"},
    {"Best Fit (all columns)", "Оптимальная подгонка (все столбцы)"},
    {"Footer", "Нижний колонтитул"},
    {"Group Footers", "Колонтитулы групп"},
    {"Sum", "Cумма"}, // the C is Latin, as the users have always seen it
    {"Min", "Минимум"},
    {"Max", "Максимум"},
    {"Count", "Количество"},
    {"Average", "Среднее"},
    {"None", "Ни один"},
    // Export.
    {"Export to Web page (*.html)", "Экспорт в Web-страницу (*.html)"},
    {"Export to XML document (*.xml)", "Экспорт в XML-документ (*.xml)"},
    {"Export to text format (*.txt)", "Экспорт в текстовый формат (*.txt)"},
    {"Export cache is empty", "Кэш экспорта пуст"},
    {"Export to MS Excel (*.xls)", "Экспорт в MS Excel (*.xls)"},
    {"Error write XLS file", "Ошибка записи XLS файла"},
    // Filter dialogs.
    {"True", "Истина"},
    {"False", "Ложь"},
    {"AND", "и"},
    {"OR", "или"},
    {"NOT AND", "не и"},
    {"NOT OR", "не или"},
    {"Filter", "Фильтр"},
    {"Add &Condition", "Добавить &условие"},
    {"Add &Group", "Добавить &группу"},
    {"&Remove Row", "У&далить строку"},
    {"Clear &All", "&Очистить"},
    {"press the button to add a new condition", "нажмите кнопку для добавления условия"},
    {"applies to the following conditions", "Удовлетворяет следующим условиям"},
    {"<root>", "<корень>"},
    {"<empty>", "<пустые>"},
    {"Can't build filter from source", "Невозможно построить фильтр по тексту запроса"},
    {"Custom Filter", "Настройка фильтра"},
    {"Invalid value", "Неверное значение"},
    {"Use", ""},
    {"to represent any single character", "обозначает любой одиночный символ"},
    {"to represent any series of characters", "обозначает любое число любых символов"},
    {"Show rows where:", "Показать строки в которых:"},
    {"Filter builder", "Конструктор фильтров"},
    {"untitled.flt", "untitled.flt"},
    {"Open an existing filter", "Открыть существующий фильтр"},
    {"Save the active filter to file", "Сохранить активный фильтр в файл"},
    {"&Save As...", "&Сохранить как..."},
    {"&Open...", "&Открыть..."},
    {"&Apply", "&Применить"},
    {"OK", "Ok"},
    {"Cancel", "Отмена"},
    {"flt", "flt"},
    {"Filters (*.flt)", "Фильтры (*.flt)"},
    // Filter operators and the filter drop-down.
    {"equals", "равно"},
    {"does not equal", "не равно"},
    {"is less than", "меньше"},
    {"is less than or equal to", "меньше либо равно"},
    {"is greater than", "больше"},
    {"is greater than or equal to", "больше либо равно"},
    {"like", "содержит"},
    {"not like", "не содержит"},
    {"between", "между"},
    {"not between", "не между"},
    {"in", "в"},
    {"not in", "не в"},
    {"is yesterday", "вчера"},
    {"is today", "сегодня"},
    {"is tomorrow", "завтра"},
    {"is last week", "прошлая неделя"},
    {"is last month", "прошлый месяц"},
    {"is last year", "прошлый год"},
    {"is this week", "текущая неделя"},
    {"is this month", "текущий месяц"},
    {"is this year", "текущий год"},
    {"is next week", "следующая неделя"},
    {"is next month", "следующий месяц"},
    {"is next year", "следующий год"},
    {"and", "и"},
    {"or", "или"},
    {"not", "не"},
    {"blank", "пусто"},
    {"is blank", "пусто"},
    {"is not blank", "не пусто"},
    {"begins with", "начинается с"},
    {"does not begin with", "не начинается с"},
    {"ends with", "заканчивается на"},
    {"does not end with", "не заканчивается на"},
    {"contains", "содержит"},
    {"does not contain", "не содержит"},
    {"(All)", "(Все)"},
    {"(Custom...)", "(Условие...)"},
    {"(Blanks)", "(Пустые)"},
    {"(NonBlanks)", "(Не пустые)"},
    // Grid texts.
    {"You cannot create recursive levels", "Вы не можете создавать рекурсивные уровни"},
    {"Confirm", "Подтверждение"},
    {"Delete record?", "Удалить запись?"},
    {"Delete all selected records?", "Удалить все выделенные записи?"},
    {"<No data to display>", "<Данных для отображения нет>"},
    {"Click here to add a new row", "Щелкните здесь для добавления строки"},
    {"<Filter is Empty>", "<Фильтр пуст>"},
    {"Customization", "Настройка"},
    {"Columns", "Столбцы"},
    {"Drag a column header here to group by that column", "Перетащите сюда заголовок колонки для группировки"},
    {"Customize...", "Настроить..."},
    {"Click here to select visible columns", "Щелкните здесь, чтобы выделить видимые колонки"},
    {"Bands", "Группы"},
    {"Click here to select visible bands", "Щелкните здесь, чтобы выделить видимые группы"},
    {"Rows", "Строки"},
    {"Missing an intermediary component!\nPlease add a %s component to the form.",
     "Пропущен промежуточный компонент!\nДобавьте %s компонент на форму."},
    {"cxGrid does not exist", "Таблица не существует"},
    {"Component does not exist", "Компонент не существует"},
    {"Import error", "Ошибка импорта"},
    {"Grid view does not exist", "Вид таблицы не существует"},
    {"Active grid level does not exist", "Активый уровень таблицы не существует"},
    {"Can't create the export output file", "Невозможно создать файл для экспорта"},
    // Qt's own wordings of the same commands in the edit menus.
    {"&Undo", "&Отменить"},
    {"&Redo", "&Повторить"},
    {"Delete", "Удалить"},
    {"Select All", "Выделить все"},
    {"&Yes", "&Да"},
    {"&No", "&Нет"},
};

const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> t = [] {
        QHash<QString, QString> h;
        for (const Row &r : kRows)
            h.insert(QString::fromUtf8(r.english), QString::fromUtf8(r.russian));
        return h;
    }();
    return t;
}

class TableTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        // Only the built-in menus and buttons of Qt's widgets; short words
        // such as "in" or "or" mean other things elsewhere.
        static const QSet<QByteArray> contexts{"QLineEdit", "QWidgetTextControl", "QPlatformTheme",
                                               "QDialogButtonBox", "QMessageBox", "QAbstractSpinBox"};
        if (!source || !context || !contexts.contains(QByteArray(context)))
            return QString();
        const auto it = table().constFind(QString::fromUtf8(source));
        return it == table().constEnd() ? QString() : it.value();
    }
};

} // namespace

QString tr(const QString &english)
{
    return table().value(english, english);
}

bool has(const QString &english)
{
    return table().contains(english);
}

void install()
{
    static TableTranslator *translator = nullptr;
    if (translator || !QCoreApplication::instance())
        return;
    // Qt's own Russian for the rest of its standard dialogs (file dialogs,
    // their questions, print and colour dialogs). Installed first, it is asked
    // after the table, whose wording wins where both have a text.
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    translator = new TableTranslator(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator);
}

} // namespace gridtexts
