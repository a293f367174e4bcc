/*
 * Builds bash and zsh completion scripts as text from OptionTable and VerbTable, so the scripts
 * follow whatever commands and options those tables hold. CompletionScript picks the builder by
 * shell name. The bash script is one function that completes command names at the first word, the
 * value after an option that takes one, and otherwise the current command's options or PDF files
 * and folders. The zsh script has one _arguments call per command, with each option spec quoted by
 * zshQuoted and escaped by zshDescription or zshMessage. Options whose help is null appear in
 * neither script.
 */
#include "Completion.h"

#include "CliArgs.h"

namespace cli {

namespace {

// The options a command takes, as the help lists them.
std::vector<const OptionSpec*> optionsOf(const VerbSpec& verb) {
    std::vector<const OptionSpec*> list;
    for (const OptionSpec& o : OptionTable())
        if (o.help && VerbTakes(verb, o)) list.push_back(&o);
    return list;
}

// Joins with "|" the long and short names of the options with help whose completion kind is `kind`
// and whose need for a value (required, not optional) equals `withValue`, giving a bash case
// pattern such as long1|short1|long2.
std::string joinNames(Completion kind, bool withValue) {
    std::string names;
    for (const OptionSpec& o : OptionTable()) {
        if (!o.help || (withValue != (o.valueName && !o.valueOptional)) || o.completion != kind) continue;
        names += std::string(names.empty() ? "" : "|") + o.name;
        if (o.shortName) names += std::string("|") + o.shortName;
    }
    return names;
}

// The first word after the program gets the command names plus --help and --version. Later words
// are matched first against the previous word, when it is an option that needs a value, and then
// against the command in COMP_WORDS[1].
std::string bashScript() {
    std::string verbs;
    for (const VerbSpec& v : VerbTable()) verbs += std::string(v.name) + " ";
    std::string s =
        "# bash completion for vellumark (made by: vellumark --completion bash)\n"
        "_vellumark() {\n"
        "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\" opts\n"
        "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
        "        COMPREPLY=( $(compgen -W \"" + verbs + "--help --version\" -- \"$cur\") )\n"
        "        return\n"
        "    fi\n"
        "    case \"$prev\" in\n";
    // Every call asks for options with a required value: an option whose value is optional or
    // absent never takes the next word, so it needs no case of its own.
    const std::string files = joinNames(Completion::File, true);
    const std::string dirs = joinNames(Completion::Directory, true);
    if (!files.empty()) s += "        " + files + ") COMPREPLY=( $(compgen -f -- \"$cur\") ); return ;;\n";
    if (!dirs.empty()) s += "        " + dirs + ") COMPREPLY=( $(compgen -d -- \"$cur\") ); return ;;\n";
    // Each option with a word list gets its own case, since each offers its own words.
    for (const OptionSpec& o : OptionTable())
        if (o.help && o.completion == Completion::Words)
            s += std::string("        ") + o.name + ") COMPREPLY=( $(compgen -W \"" + o.words +
                 "\" -- \"$cur\") ); return ;;\n";
    // Options that take a free value end completion here, so no file names or options are offered
    // in place of the value.
    const std::string other = joinNames(Completion::None, true);
    if (!other.empty()) s += "        " + other + ") return ;;\n";
    s += "    esac\n"
         "    case \"${COMP_WORDS[1]}\" in\n";
    // Each command sets opts to its options' long and short names, separated by spaces for compgen
    // -W; a word that names no command ends completion at the '*' case.
    for (const VerbSpec& v : VerbTable()) {
        std::string names;
        for (const OptionSpec* o : optionsOf(v)) {
            names += std::string(names.empty() ? "" : " ") + o->name;
            if (o->shortName) names += std::string(" ") + o->shortName;
        }
        s += std::string("        ") + v.name + ") opts=\"" + names + "\" ;;\n";
    }
    // Words not starting with '-' complete to PDF files, with the extension in either case, and to
    // folders; the -X pattern uses @(...), which needs extglob, switched on below.
    s += "        *) return ;;\n"
         "    esac\n"
         "    if [[ \"$cur\" == -* ]]; then\n"
         "        COMPREPLY=( $(compgen -W \"$opts\" -- \"$cur\") )\n"
         "    else\n"
         "        COMPREPLY=( $(compgen -f -X '!*.@(pdf|PDF)' -- \"$cur\") $(compgen -d -- \"$cur\") )\n"
         "    fi\n"
         "}\n"
         "shopt -s extglob 2>/dev/null\n"
         "complete -o filenames -F _vellumark vellumark\n";
    return s;
}

// A text inside a single-quoted zsh word: an apostrophe closes the quotes, adds an escaped
// apostrophe and opens them again.
std::string zshQuoted(const std::string& text) {
    // Example: don't becomes don'\''t, which zsh reads back inside single quotes as don't.
    std::string out;
    for (const char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out;
}

// An option's description inside _arguments' brackets: brackets and backslashes escaped, colons
// kept (only the message after the brackets ends at a colon).
std::string zshDescription(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '[' || *p == ']' || *p == '\\') out += '\\';
        out += *p;
    }
    return zshQuoted(out);
}

// The message of an option's value, which ends at an unescaped colon.
std::string zshMessage(const char* text) {
    // Example: "X:Y" becomes "X\:Y", so the colon stays part of the message.
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == ':' || *p == '\\') out += '\\';
        out += *p;
    }
    return zshQuoted(out);
}

// Builds one _arguments spec. An option with a required value gets ':message:action' after its
// description, and an option with an optional value or none gets no action. With a short name, the
// brace pair expands to one spec for each name, and the parenthesised list stops either one from
// being offered once the other is on the line.
std::string zshOptionSpec(const OptionSpec& o) {
    // Only options with non-null help get here (optionsOf); an empty help falls back to the fixed
    // description.
    const std::string help = zshDescription(*o.help ? o.help : "the second coordinate");
    std::string action;
    if (o.valueName && !o.valueOptional) {
        const std::string message = ":" + zshMessage(o.valueName) + ":";
        switch (o.completion) {
        case Completion::File: action = message + "_files"; break;
        case Completion::Directory: action = message + "_files -/"; break;
        case Completion::Words: action = message + "(" + o.words + ")"; break;
        // A single-space action shows the message without offering any completions.
        case Completion::None: action = message + " "; break;
        }
    }
    // '=-' marks a value that may only follow '=' in the same word; it is used only for options
    // without a short name.
    const std::string longSpec = std::string(o.name) + (o.valueOptional ? "=-" : "");
    if (o.shortName)
        return std::string("'(") + o.shortName + " " + o.name + ")'{" + o.shortName + "," + o.name + "}'[" + help +
               "]" + action + "'";
    return "'" + longSpec + "[" + help + "]" + action + "'";
}

// At the second word it describes the commands plus --help and --version. After that it drops the
// program name from words and lowers CURRENT, so that _arguments sees the command as word one. It
// then runs that command's _arguments call, in which any other word completes to a PDF file.
std::string zshScript() {
    std::string s =
        "#compdef vellumark\n"
        "# zsh completion for vellumark (made by: vellumark --completion zsh)\n"
        "_vellumark() {\n"
        "  if (( CURRENT == 2 )); then\n"
        "    local -a verbs\n"
        "    verbs=(\n";
    for (const VerbSpec& v : VerbTable())
        s += std::string("      '") + v.name + ":" + zshQuoted(v.summary) + "'\n";
    for (const OptionSpec& o : OptionTable())
        if (o.help && (std::string(o.name) == "--help" || std::string(o.name) == "--version"))
            s += std::string("      '") + o.name + ":" + zshQuoted(o.help) + "'\n";
    s += "    )\n"
         "    _describe command verbs\n"
         "    return\n"
         "  fi\n"
         "  local verb=$words[2]\n"
         "  shift words; (( CURRENT-- ))\n"
         "  case $verb in\n";
    for (const VerbSpec& v : VerbTable()) {
        s += std::string("    ") + v.name + ")\n"
             "      _arguments -s \\\n";
        // Each spec line ends in a backslash, continued by the next spec or by the closing '*'
        // operand spec.
        for (const OptionSpec* o : optionsOf(v)) s += "        " + zshOptionSpec(*o) + " \\\n";
        s += "        '*:PDF file:_files -g \"*.(pdf|PDF)\"'\n"
             "      ;;\n";
    }
    s += "  esac\n"
         "}\n"
         "_vellumark \"$@\"\n";
    return s;
}

} // namespace

// Dispatches on the exact shell name; any other name is bad usage.
std::string CompletionScript(const std::string& shell) {
    if (shell == "bash") return bashScript();
    if (shell == "zsh") return zshScript();
    throw UsageError("--completion takes bash or zsh");
}

} // namespace cli
