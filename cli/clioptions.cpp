/*
 * Turns the command and option tables into the argument parser, the help text, a roff manual page
 * and a bash completion script, and supplies the number parser the jobs use for their values.
 * ParseArguments() splits the arguments into words and options in one pass, then checks the
 * command, its action and whether each option belongs to that command. The three text generators
 * walk the same tables, so every listing follows the tables' order. Lookups are linear searches by
 * long name or letter.
 */
#include "cli/clioptions.h"

#include <QTextStream>

namespace {

const CliCommand *CommandNamed(const QString &name)
{
    for (const CliCommand &c : cliCommands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

const CliOption *OptionNamed(const QString &name)
{
    for (const CliOption &o : cliOptions) {
        if (name == QLatin1String(o.name))
            return &o;
    }
    return nullptr;
}

const CliOption *OptionOfLetter(QChar letter)
{
    for (const CliOption &o : cliOptions) {
        // Options without a letter hold '\0' and are skipped, so no letter can select them.
        if (o.short_name != '\0' && letter == QLatin1Char(o.short_name))
            return &o;
    }
    return nullptr;
}

QStringList Words(const char *text)
{
    // SkipEmptyParts turns an empty table string into an empty list, which BelongsTo() reads as
    // every command.
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool BelongsTo(const CliOption &option, const QString &command)
{
    const QStringList commands = Words(option.commands);
    // An option whose commands string is empty belongs to every command.
    return commands.isEmpty() || commands.contains(command);
}

// "--offset N", "-q, --quiet", "--simulate[=MODEL,OPTION...]".
QString Synopsis(const CliOption &o)
{
    QString text;
    if (o.short_name != '\0')
        text = QStringLiteral("-%1, ").arg(QLatin1Char(o.short_name));
    text += QStringLiteral("--") + QLatin1String(o.name);
    if (o.argument == CliOption::Required)
        text += QLatin1Char(' ') + QLatin1String(o.value);
    else if (o.argument == CliOption::Optional)
        text += QStringLiteral("[=%1]").arg(QLatin1String(o.value));
    return text;
}

// Roff text with its backslashes and leading dots and quotes made literal.
QString Roff(QString text)
{
    // Backslashes are escaped first so the backslashes added by the next replacements are not
    // escaped again; hyphens become \- so roff prints them as minus signs.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // A line starting with a dot or a quote would be read by roff as a request; a leading \& keeps
    // it as text.
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

} // namespace

QString ExitMeaning(int code)
{
    for (const ExitCodeRow &row : exitCodeRows) {
        if (row.code == code)
            return QString::fromLatin1(row.meaning);
    }
    // Codes missing from the table fall back to 'exit N'.
    return QStringLiteral("exit %1").arg(code);
}

std::optional<qint64> ParseNumber(const QString &given)
{
    QString text = given.trimmed();
    qint64 factor = 1;
    // The suffix is stripped before parsing: '4K' gives 4 × 1024 = 4096 and '0x10M' gives 16 ×
    // 1048576.
    if (text.endsWith(QLatin1Char('K'), Qt::CaseInsensitive) && !text.startsWith(QLatin1String("0x"))) {
        factor = 1024;
        text.chop(1);
    } else if (text.endsWith(QLatin1Char('M'), Qt::CaseInsensitive)) {
        factor = 1024 * 1024;
        text.chop(1);
    }
    bool ok = false;
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const qint64 value = hex ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
    // toLongLong accepts a sign, so a leading '+' and a '-' after 0x are refused here, while a
    // plain '-' is caught by value < 0. The bound keeps the product at most 2^40: with M the value
    // may be at most 1048576.
    if (!ok || value < 0 || text.startsWith(QLatin1Char('+')) || (hex && text.mid(2).startsWith(QLatin1Char('-'))) ||
        value > (qint64(1) << 40) / factor)
        return std::nullopt;
    return value * factor;
}

std::optional<CliArguments> ParseArguments(const QStringList &arguments, QString *error)
{
    CliArguments parsed;
    // Options are checked against the command once it is known, whatever their place.
    QStringList given_options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        const CliOption *option = nullptr;
        QString value;
        bool has_value = false;
        // '--name=value' splits at the first '='; a bare '--' is not taken here or below and
        // becomes a word.
        if (arg.startsWith(QLatin1String("--")) && arg.size() > 2) {
            const int equals = arg.indexOf(QLatin1Char('='));
            // The name runs from after the dashes up to the '=', or to the end when there is none.
            option = OptionNamed(arg.mid(2, equals < 0 ? -1 : equals - 2));
            if (!option) {
                *error = QStringLiteral("unknown option '%1'").arg(arg.left(equals < 0 ? arg.size() : equals));
                return std::nullopt;
            }
            if (equals >= 0) {
                value = arg.mid(equals + 1);
                has_value = true;
            }
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() == 2 && arg != QLatin1String("--")) {
            option = OptionOfLetter(arg[1]);
            if (!option) {
                *error = QStringLiteral("unknown option '%1'").arg(arg);
                return std::nullopt;
            }
        } else {
            parsed.words << arg;
            continue;
        }
        const QString name = QLatin1String(option->name);
        if (option->argument == CliOption::None && has_value) {
            *error = QStringLiteral("option --%1 takes no value").arg(name);
            return std::nullopt;
        }
        // A required value may come as the next argument, taken as it is even when it starts with
        // a dash.
        if (option->argument == CliOption::Required && !has_value) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("option --%1 needs a value (%2)").arg(name, QLatin1String(option->value));
                return std::nullopt;
            }
            value = arguments[++i];
        }
        // A repeated option keeps its last value, since the map's insert replaces the earlier one.
        parsed.options.insert(name, value);
        given_options << name;
    }
    // --help, --man and --completion need no command.
    if (parsed.has("help") || parsed.has("man") || parsed.has("completion"))
        return parsed;
    if (parsed.words.isEmpty()) {
        *error = QStringLiteral("no command given (see --help)");
        return std::nullopt;
    }
    // command() is words[0], so the first word that is not an option names the command wherever
    // the options stand.
    const CliCommand *command = CommandNamed(parsed.command());
    if (!command) {
        *error = QStringLiteral("unknown command '%1'").arg(parsed.command());
        return std::nullopt;
    }
    const QStringList actions = Words(command->actions);
    // A command with an empty actions string accepts any second word, which is then a file or a
    // value; a missing action produces the list of valid ones instead.
    if (!actions.isEmpty() && !actions.contains(parsed.action())) {
        *error = parsed.action().isEmpty()
                     ? QStringLiteral("'%1' needs one of: %2").arg(parsed.command(), actions.join(QStringLiteral(", ")))
                     : QStringLiteral("unknown action '%1 %2'").arg(parsed.command(), parsed.action());
        return std::nullopt;
    }
    for (const QString &name : given_options) {
        // OptionNamed() cannot return null here because each name was found when its argument was
        // parsed.
        if (!BelongsTo(*OptionNamed(name), parsed.command())) {
            *error = QStringLiteral("option --%1 does not belong to '%2'").arg(name, parsed.command());
            return std::nullopt;
        }
    }
    return parsed;
}

QString HelpText()
{
    QString text;
    QTextStream out(&text);
    out << "usage: tavrik-cli [OPTION]... COMMAND [ACTION] [FILE]...\n\n"
           "Programs chips through a Tavrik adapter, one job per call.\n\nCommands:\n";
    for (const CliCommand &c : cliCommands)
        out << "  " << c.usage << "\n      " << c.help << "\n";
    out << "\nOptions:\n";
    for (const CliOption &o : cliOptions) {
        // The field width pads the synopsis to 34 columns and is reset before the help text, so
        // only the synopsis column is padded.
        out << "  " << qSetFieldWidth(34) << Qt::left << Synopsis(o) << qSetFieldWidth(0) << o.help;
        // An empty commands string means an option of every command, which gets no bracketed list.
        if (*o.commands)
            out << " [" << o.commands << "]";
        out << "\n";
    }
    out << "\nNumbers are decimal, or hexadecimal after 0x; K and M multiply by 1024 and 1048576.\n"
           "\nExit codes:\n";
    for (const ExitCodeRow &row : exitCodeRows)
        out << "  " << qSetFieldWidth(5) << Qt::left << row.code << qSetFieldWidth(0) << row.meaning << "\n";
    return text;
}

QString ManPage()
{
    QString text;
    QTextStream out(&text);
    out << ".TH TAVRIK-CLI 1\n.SH NAME\ntavrik\\-cli \\- program chips through a Tavrik adapter\n"
           ".SH SYNOPSIS\n.B tavrik\\-cli\n[\\fIOPTION\\fR]... \\fICOMMAND\\fR [\\fIACTION\\fR] [\\fIFILE\\fR]...\n"
           ".SH COMMANDS\n";
    for (const CliCommand &c : cliCommands)
        out << ".TP\n.B " << Roff(QLatin1String(c.usage)) << "\n" << Roff(QLatin1String(c.help)) << "\n";
    out << ".SH OPTIONS\n";
    for (const CliOption &o : cliOptions) {
        out << ".TP\n.B " << Roff(Synopsis(o)) << "\n" << Roff(QLatin1String(o.help));
        if (*o.commands)
            out << " (" << o.commands << ")";
        out << "\n";
    }
    out << ".SH EXIT STATUS\n";
    for (const ExitCodeRow &row : exitCodeRows)
        out << ".TP\n.B " << row.code << "\n" << Roff(QLatin1String(row.meaning)) << "\n";
    return text;
}

QString BashCompletion()
{
    QString text;
    QTextStream out(&text);
    // The generated loop takes the first two words before the cursor that do not start with a dash
    // as the command and its action.
    out << "# bash completion for tavrik-cli\n_tavrik_cli()\n{\n"
           "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
           "    local command=\"\" action=\"\" word\n"
           "    for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
           "        case \"$word\" in -*) ;; *) if [ -z \"$command\" ]; then command=$word; "
           "elif [ -z \"$action\" ]; then action=$word; fi ;; esac\n"
           "    done\n    case \"$prev\" in\n";
    // After an option that needs a value nothing is offered, except 'bash' after --completion,
    // that option's one value.
    QStringList valued;
    for (const CliOption &o : cliOptions) {
        if (o.argument == CliOption::Required)
            valued << QStringLiteral("--") + QLatin1String(o.name);
    }
    out << "        " << valued.join(QLatin1Char('|')) << ") ";
    out << "[ \"$prev\" = --completion ] && COMPREPLY=($(compgen -W bash -- \"$cur\")); return ;;\n    esac\n";
    out << "    local options=\"";
    QStringList global;
    // Options of every command start the offered list for any command.
    for (const CliOption &o : cliOptions) {
        if (!*o.commands)
            global << QStringLiteral("--") + QLatin1String(o.name);
    }
    out << global.join(QLatin1Char(' ')) << "\"\n    case \"$command\" in\n";
    for (const CliCommand &c : cliCommands) {
        QStringList own;
        for (const CliOption &o : cliOptions) {
            // Only options tied to commands are added per command, since options of every command
            // are already in $options.
            if (*o.commands && BelongsTo(o, QLatin1String(c.name)))
                own << QStringLiteral("--") + QLatin1String(o.name);
        }
        if (!own.isEmpty())
            out << "        " << c.name << ") options=\"$options " << own.join(QLatin1Char(' ')) << "\" ;;\n";
    }
    // The script offers options when the word starts with a dash, otherwise command names, then
    // the command's actions, and file names after that.
    out << "    esac\n    if [[ \"$cur\" == -* ]]; then COMPREPLY=($(compgen -W \"$options\" -- \"$cur\")); return; fi\n"
           "    if [ -z \"$command\" ]; then COMPREPLY=($(compgen -W \"";
    QStringList names;
    for (const CliCommand &c : cliCommands)
        names << QLatin1String(c.name);
    out << names.join(QLatin1Char(' ')) << "\" -- \"$cur\")); return; fi\n"
                                           "    if [ -z \"$action\" ]; then case \"$command\" in\n";
    for (const CliCommand &c : cliCommands) {
        if (*c.actions)
            out << "        " << c.name << ") COMPREPLY=($(compgen -W \"" << c.actions << "\" -- \"$cur\")); return ;;\n";
    }
    out << "    esac; fi\n    COMPREPLY=($(compgen -f -- \"$cur\"))\n}\ncomplete -F _tavrik_cli tavrik-cli\n";
    return text;
}
