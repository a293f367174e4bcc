#include "Completion.h"

#include "CliArgs.h"

namespace cli {

namespace {

const char* kVerbs = "stamp page bmp resave info";

std::string joinNames(Completion kind, bool withValue) {
    std::string names;
    for (const OptionSpec& o : OptionTable()) {
        if (!o.help || (withValue != (o.valueName && !o.valueOptional)) || o.completion != kind) continue;
        names += std::string(names.empty() ? "" : "|") + o.name;
        if (o.shortName) names += std::string("|") + o.shortName;
    }
    return names;
}

std::string bashScript() {
    std::string all;
    for (const OptionSpec& o : OptionTable()) {
        if (!o.help) continue;
        all += std::string(all.empty() ? "" : " ") + o.name;
        if (o.shortName) all += std::string(" ") + o.shortName;
    }
    std::string s =
        "# bash completion for vellumark (made by: vellumark --completion bash)\n"
        "_vellumark() {\n"
        "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
        "        COMPREPLY=( $(compgen -W \"" + std::string(kVerbs) + " --help --version\" -- \"$cur\") )\n"
        "        return\n"
        "    fi\n"
        "    case \"$prev\" in\n";
    const std::string files = joinNames(Completion::File, true);
    const std::string dirs = joinNames(Completion::Directory, true);
    if (!files.empty()) s += "        " + files + ") COMPREPLY=( $(compgen -f -- \"$cur\") ); return ;;\n";
    if (!dirs.empty()) s += "        " + dirs + ") COMPREPLY=( $(compgen -d -- \"$cur\") ); return ;;\n";
    for (const OptionSpec& o : OptionTable())
        if (o.help && o.completion == Completion::Words)
            s += std::string("        ") + o.name + ") COMPREPLY=( $(compgen -W \"" + o.words +
                 "\" -- \"$cur\") ); return ;;\n";
    const std::string other = joinNames(Completion::None, true);
    if (!other.empty()) s += "        " + other + ") return ;;\n";
    s += "    esac\n"
         "    if [[ \"$cur\" == -* ]]; then\n"
         "        COMPREPLY=( $(compgen -W \"" + all + "\" -- \"$cur\") )\n"
         "    else\n"
         "        COMPREPLY=( $(compgen -f -X '!*.@(pdf|PDF)' -- \"$cur\") $(compgen -d -- \"$cur\") )\n"
         "    fi\n"
         "}\n"
         "shopt -s extglob 2>/dev/null\n"
         "complete -o filenames -F _vellumark vellumark\n";
    return s;
}

// Help texts inside zsh's option specs: no brackets, colons or quotes.
std::string zshText(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == '[' || c == '(') out += '<';
        else if (c == ']' || c == ')') out += '>';
        else if (c == ':') out += ' ';
        else if (c == '\'') out += '"';
        else if (c == '\\' || c == '$' || c == '`') out += ' ';
        else out += c;
    }
    return out;
}

std::string zshScript() {
    std::string s =
        "#compdef vellumark\n"
        "# zsh completion for vellumark (made by: vellumark --completion zsh)\n"
        "_vellumark() {\n"
        "  if (( CURRENT == 2 )); then\n"
        "    local -a verbs\n"
        "    verbs=(stamp:'save a watermarked copy of a PDF' page:'save one page as a one-page PDF'\n"
        "           bmp:'save pages as BMP pictures' resave:'rewrite (repair) a PDF' info:'describe a PDF')\n"
        "    _describe command verbs\n"
        "    return\n"
        "  fi\n"
        "  shift words; (( CURRENT-- ))\n"
        "  _arguments -s \\\n";
    for (const OptionSpec& o : OptionTable()) {
        if (!o.help) continue;
        const std::string help = zshText(*o.help ? o.help : "the second coordinate");
        std::string action;
        if (o.valueName && !o.valueOptional) {
            switch (o.completion) {
            case Completion::File: action = ":" + zshText(o.valueName) + ":_files"; break;
            case Completion::Directory: action = ":" + zshText(o.valueName) + ":_files -/"; break;
            case Completion::Words: action = ":" + zshText(o.valueName) + ":(" + o.words + ")"; break;
            case Completion::None: action = ":" + zshText(o.valueName) + ": "; break;
            }
        }
        const std::string longSpec = std::string(o.name) + (o.valueOptional ? "=-" : "");
        if (o.shortName)
            s += std::string("    '(") + o.shortName + " " + o.name + ")'{" + o.shortName + "," + o.name + "}'[" + help +
                 "]" + action + "' \\\n";
        else
            s += "    '" + longSpec + "[" + help + "]" + action + "' \\\n";
    }
    s += "    '*:PDF file:_files -g \"*.(pdf|PDF)\"'\n"
         "}\n"
         "_vellumark \"$@\"\n";
    return s;
}

} // namespace

std::string CompletionScript(const std::string& shell) {
    if (shell == "bash") return bashScript();
    if (shell == "zsh") return zshScript();
    throw UsageError("--completion takes bash or zsh");
}

} // namespace cli
