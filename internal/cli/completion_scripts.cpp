/*
 * Builds the completion script for each shell from a fixed template. Three markers are replaced:
 * @PROGRAM@ with the program's name, @FUNC@ with that name turned into a shell identifier, and
 * @DESCRIPTIONS@ with "1" or "0". ShellScripts returns a static table that pairs each shell's
 * subcommand name with its script builder and its how-to-load help text. Each script defines a
 * function that gathers the words before the cursor without their quoting and runs `<program>
 * __complete` on them. It rejects any answer whose last line is not ":<digits>", passes the word
 * to the shell's own file completion when bit 4 of the directive is set, and otherwise offers the
 * remaining lines as candidates.
 */
#include "internal/cli/completion_scripts.h"

#include <string>
#include <utility>

namespace kelvo::cli {
namespace {

// The script templates use @NAME@ placeholders: shell code is full of braces.
std::string Fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string>> values) {
  // Markers are replaced one name at a time, in the list's order; a marker name that is not in the
  // list stays in the text as it is.
  std::string out(text);
  for (const auto& [name, value] : values) {
    std::string placeholder = "@" + std::string(name) + "@";
    // The next search starts just past the inserted value, so a value that itself contains the
    // marker is never rescanned and the loop always ends. For example, "@FUNC@_x" with FUNC "a_b"
    // gives "a_b_x", and the search resumes at offset 3.
    for (size_t at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + value.size())) {
      out.replace(at, placeholder.size(), value);
    }
  }
  return out;
}

// The program's name as part of a shell function name.
std::string Identifier(std::string_view program) {
  // The result is as long as the name: each byte that is not an ASCII letter or digit becomes one
  // underscore. So "my-tool.exe" becomes "my_tool_exe", and a two-byte UTF-8 letter becomes "__".
  std::string out(program);
  for (char& c : out) {
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!word) c = '_';
  }
  return out;
}

std::string Fill(std::string_view text, std::string_view program, bool descriptions) {
  // @PROGRAM@ keeps the name verbatim because it is the command the shell registers and calls;
  // @FUNC@ uses the identifier form because the name is spliced into function names such as
  // _@FUNC@ and __@FUNC@_unquote.
  return Fill(text, {{"PROGRAM", std::string(program)},
                     {"FUNC", Identifier(program)},
                     {"DESCRIPTIONS", descriptions ? "1" : "0"}});
}

// The raw-string delimiter lets the script hold quotes, backslashes and ")" unescaped. The
// function rebuilds the words from COMP_LINE up to the cursor, works out the part of the last word
// that bash will replace, and strips the rest of that word from each candidate. It then quotes the
// remainder to match the open quote, if any, or with printf %q. Each failure path returns 0 with
// an empty COMPREPLY, so a failed or malformed request offers nothing instead of printing an
// error.
constexpr std::string_view kBash = R"BASH(# bash completion for @PROGRAM@
#
# Load it into the current shell with:  source <(@PROGRAM@ completion bash)

# Removes the shell's quoting from a word as typed (backslashes, '...' and "...", the last
# quote maybe still open): sets `unquoted`, `open` (the quote still open, if any) and
# `open_at` (the length of `unquoted` where that quote opened) of the caller.
__@FUNC@_unquote() {
    local s=$1 c
    unquoted= open= open_at=0
    while [[ -n $s ]]; do
        c=${s:0:1}
        s=${s:1}
        if [[ $open == "'" ]]; then
            if [[ $c == "'" ]]; then open=; else unquoted+=$c; fi
        elif [[ $open == '"' ]]; then
            if [[ $c == '"' ]]; then
                open=
            elif [[ $c == '\' && ${s:0:1} == [\"\\\$\`] ]]; then
                unquoted+=${s:0:1}
                s=${s:1}
            else
                unquoted+=$c
            fi
        elif [[ $c == "'" || $c == '"' ]]; then
            open=$c
            open_at=${#unquoted}
        elif [[ $c == '\' ]]; then
            unquoted+=${s:0:1}
            s=${s:1}
        else
            unquoted+=$c
        fi
    done
}

_@FUNC@() {
    local descriptions=@DESCRIPTIONS@
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words=()
    local i token rest gap pos=0 replaced= unquoted open open_at
    # Bash breaks words at '=' and ':' (COMP_WORDBREAKS); glue the pieces that touch on
    # the line back together, so that @PROGRAM@ sees the words as they were typed. The word
    # under completion ends at the cursor.
    for (( i = 0; i <= COMP_CWORD; i++ )); do
        token=${COMP_WORDS[i]}
        rest=${line:pos}
        gap=${rest%%[![:space:]]*}
        if (( i == COMP_CWORD )); then
            token=${rest:${#gap}}
            # Bash replaces the last piece only, or nothing when that is the break itself.
            replaced=$token
            [[ -z ${token//[=:]/} ]] && replaced=
        fi
        pos=$(( pos + ${#gap} + ${#token} ))
        (( i == 0 )) && continue
        if (( i > 1 && ${#gap} == 0 )); then
            words[${#words[@]}-1]+=$token
        else
            words+=("$token")
        fi
    done
    # The program gets the words without their quoting. Inside an open quote, what bash
    # replaces starts after that quote.
    for (( i = 0; i < ${#words[@]}; i++ )); do
        __@FUNC@_unquote "${words[i]}"
        words[i]=$unquoted
    done
    __@FUNC@_unquote "$replaced"
    replaced=${unquoted:open_at}
    [[ -z $open ]] && replaced=$unquoted

    local out
    out=$(@PROGRAM@ __complete "${words[@]}" 2>/dev/null) || return 0
    local -a lines=()
    mapfile -t lines <<<"$out"
    local directive=${lines[${#lines[@]}-1]}
    [[ $directive =~ ^:[0-9]+$ ]] || return 0
    directive=${directive#:}
    unset "lines[${#lines[@]}-1]"

    COMPREPLY=()
    if (( directive & 4 )); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$replaced")
        return 0
    fi

    # The answer holds whole words; bash wants only the part it replaces, quoted as the
    # word is (a value may hold blanks).
    local cur=${words[${#words[@]}-1]}
    local prefix=${cur:0:${#cur}-${#replaced}}
    local -a values=() notes=()
    local entry value width=0
    for entry in "${lines[@]}"; do
        value=${entry%%$'\t'*}
        [[ -n $value && $value == "$prefix"* ]] || continue
        value=${value:${#prefix}}
        if [[ $open == '"' ]]; then
            value=${value//\\/\\\\}
            value=${value//\"/\\\"}
            value=${value//\$/\\\$}
            value=${value//\`/\\\`}
        elif [[ $open == "'" ]]; then
            value=${value//\'/\'\\\'\'}
        else
            printf -v value '%q' "$value"
        fi
        values+=("$value")
        if [[ $entry == *$'\t'* ]]; then notes+=("${entry#*$'\t'}"); else notes+=(""); fi
        (( ${#value} > width )) && width=${#value}
    done

    # Descriptions only go with a list to choose from: a single candidate is inserted as
    # it is, and so is every candidate of menu completion (types 37 and 42).
    if (( descriptions && ${#values[@]} > 1 )) &&
        [[ ${COMP_TYPE-} != 37 && ${COMP_TYPE-} != 42 ]]; then
        local columns=${COLUMNS:-80} shown
        for (( i = 0; i < ${#values[@]}; i++ )); do
            shown=${values[i]}
            if [[ -n ${notes[i]} ]]; then
                printf -v shown '%-*s  (%s)' "$width" "${values[i]}" "${notes[i]}"
                (( ${#shown} >= columns )) && shown="${shown:0:columns-4}...)"
            fi
            COMPREPLY+=("$shown")
        done
    else
        COMPREPLY=("${values[@]}")
    fi
    # A folder: the user goes on typing inside it.
    if (( ${#COMPREPLY[@]} == 1 )) && [[ ${COMPREPLY[0]} == */ ]]; then
        compopt -o nospace 2>/dev/null
    fi
    return 0
}

complete -F _@FUNC@ @PROGRAM@
)BASH";

// ${(Q)...} removes zsh's quoting from the earlier words and from PREFIX, which is the word up to
// the cursor. Folders are added in their own compadd call with -S '' so that no blank follows
// them. The last block calls the function directly when zsh autoloads the file from $fpath;
// otherwise it registers the function with compdef, which is the case when the script is sourced.
constexpr std::string_view kZsh = R"ZSH(#compdef @PROGRAM@
# zsh completion for @PROGRAM@
#
# Load it into the current shell with:  source <(@PROGRAM@ completion zsh)
# (completion must be on: "autoload -U compinit; compinit"), or save it as _@PROGRAM@ in a
# folder of $fpath.

_@FUNC@() {
    local descriptions=@DESCRIPTIONS@
    local -a request lines values notes
    local out directive entry width=0 i
    # The words before the cursor without the program name, the word under completion
    # (up to the cursor) last, all without the shell's quoting.
    request=("${(@Q)words[2,CURRENT-1]}" "${(Q)PREFIX}")
    out=$(@PROGRAM@ __complete "${request[@]}" 2>/dev/null) || return 1
    lines=("${(@f)out}")
    directive=${lines[-1]}
    [[ $directive == :<-> ]] || return 1
    directive=${directive#:}
    lines[-1]=()

    if (( directive & 4 )); then
        _files
        return
    fi

    for entry in "${lines[@]}"; do
        [[ -n $entry ]] || continue
        values+=("${entry%%$'\t'*}")
        if [[ $entry == *$'\t'* ]]; then notes+=("${entry#*$'\t'}"); else notes+=(""); fi
        (( ${#values[-1]} > width )) && width=${#values[-1]}
    done
    (( ${#values} )) || return 1

    # The program matched the values to the word, in any case: -U keeps zsh from matching
    # them again. zsh quotes each as the word needs. A folder takes no blank after it.
    local -a plain plain_shown folders folders_shown
    local show=0
    (( descriptions )) && [[ -n ${(j::)notes} ]] && show=1
    for (( i = 1; i <= ${#values}; i++ )); do
        entry=${values[i]}
        (( show )) && [[ -n ${notes[i]} ]] && entry="${(r:width:)values[i]}  -- ${notes[i]}"
        if [[ ${values[i]} == */ ]]; then
            folders+=("${values[i]}")
            folders_shown+=("$entry")
        else
            plain+=("${values[i]}")
            plain_shown+=("$entry")
        fi
    done
    local -a display_plain display_folders
    (( show )) && display_plain=(-l -d plain_shown) && display_folders=(-l -d folders_shown)
    (( ${#plain} )) && compadd -U "${display_plain[@]}" -- "${plain[@]}"
    (( ${#folders} )) && compadd -U -S '' "${display_folders[@]}" -- "${folders[@]}"
    return 0
}

if [[ ${zsh_eval_context[-1]} == loadautofunc ]]; then
    _@FUNC@ "$@"
else
    compdef _@FUNC@ @PROGRAM@
fi
)ZSH";

// `commandline -opc` yields the tokens before the current one, and `commandline -ct` yields the
// current token. fish parses "value<TAB>description" lines itself, so the lines pass through
// unchanged when descriptions are on, and the tab and what follows are cut when they are off.
// `complete -e` drops any earlier completions for the program before the new one is registered. -f
// turns off fish's own file completion, so paths are offered only through __fish_complete_path
// when bit 4 is set.
constexpr std::string_view kFish = R"FISH(# fish completion for @PROGRAM@
#
# Load it into the current shell with:  @PROGRAM@ completion fish | source

function __@FUNC@_complete
    set -l descriptions @DESCRIPTIONS@
    # The words before the cursor without the program name, then the word under completion,
    # all without the shell's quoting; fish quotes the values it inserts itself.
    set -l words (commandline -opc)
    set -e words[1]
    set -l current (commandline -ct | string unescape)
    set -l lines (@PROGRAM@ __complete $words "$current" 2>/dev/null)
    or return
    test (count $lines) -gt 0; or return
    set -l directive (string match -r '^:([0-9]+)$' -- $lines[-1])[2]
    test -n "$directive"; or return
    set -e lines[-1]

    if test (math "bitand($directive, 4)") -ne 0
        __fish_complete_path "$current"
        return
    end
    for entry in $lines
        if test $descriptions -eq 1
            printf '%s\n' $entry
        else
            string replace -r '\t.*' '' -- $entry
        end
    end
end

complete -c @PROGRAM@ -e
complete -c @PROGRAM@ -f -a '(__@FUNC@_complete)'
)FISH";

// Only elements that start before the cursor are sent. A string constant contributes its unquoted
// Value; any other element contributes its text as typed. Returning no results when bit 4 is set
// leaves PowerShell to complete paths itself. When descriptions are off, or a line has none, the
// tooltip is the value itself. Every candidate is reported as a ParameterValue.
constexpr std::string_view kPowerShell = R"PS(# powershell completion for @PROGRAM@
#
# Load it into the current session with:
#   @PROGRAM@ completion powershell | Out-String | Invoke-Expression

Register-ArgumentCompleter -Native -CommandName '@PROGRAM@', '@PROGRAM@.exe' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    $Descriptions = @DESCRIPTIONS@ -eq 1
    # The words before the cursor without the program name, the word under completion last.
    $Words = @()
    foreach ($Element in ($CommandAst.CommandElements | Select-Object -Skip 1)) {
        if ($Element.Extent.StartOffset -ge $CursorPosition) { break }
        if ($Element -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
            $Words += $Element.Value
        } else {
            $Words += $Element.Extent.Text
        }
    }
    if ($WordToComplete -eq '') {
        # Before 7.3, and with legacy argument passing, an empty argument never reaches
        # the program; a pair of quotes does, as an empty word.
        $Legacy = $PSVersionTable.PSVersion -lt [version]'7.3' -or
                  $PSNativeCommandArgumentPassing -eq 'Legacy'
        $Words += $(if ($Legacy) { '""' } else { '' })
    }

    $Lines = @(& '@PROGRAM@' '__complete' @Words 2>$null)
    if ($Lines.Count -eq 0 -or $Lines[-1] -notmatch '^:(\d+)$') { return }
    # Local file names: returning nothing lets PowerShell complete paths itself.
    if ([int]$Matches[1] -band 4) { return }

    foreach ($Line in ($Lines | Select-Object -SkipLast 1)) {
        $Value, $Note = $Line -split "`t", 2
        if (-not $Descriptions -or -not $Note) { $Note = $Value }
        [System.Management.Automation.CompletionResult]::new(
            $Value, $Value, 'ParameterValue', $Note)
    }
}
)PS";

// These four builders only pick the template. Each has the function-pointer signature that
// ShellScript::script expects, so the table can store them directly.
std::string BashScript(std::string_view program, bool descriptions) {
  return Fill(kBash, program, descriptions);
}
std::string ZshScript(std::string_view program, bool descriptions) {
  return Fill(kZsh, program, descriptions);
}
std::string FishScript(std::string_view program, bool descriptions) {
  return Fill(kFish, program, descriptions);
}
std::string PowerShellScript(std::string_view program, bool descriptions) {
  return Fill(kPowerShell, program, descriptions);
}

}  // namespace

const std::vector<ShellScript>& ShellScripts() {
  // The table is built once, on the first call, and the returned reference stays valid for the
  // rest of the program. Its order (bash, fish, powershell, zsh) is the order in which the
  // subcommands are added. The help texts are formatted with the program name passed four times,
  // and each "{}" takes the next one. A text may therefore hold at most four "{}" (the zsh text
  // uses all four), and a literal brace would have to be doubled.
  static const std::vector<ShellScript> scripts = {
      {"bash", BashScript,
       "Generate the autocompletion script for the bash shell.\n"
       "\n"
       "To load completions in your current shell session:\n"
       "\n"
       "  source <({} completion bash)\n"
       "\n"
       "To load completions for every new session, add that line to ~/.bashrc.\n"
       "The script needs no other package (bash-completion is not required)."},
      {"fish", FishScript,
       "Generate the autocompletion script for the fish shell.\n"
       "\n"
       "To load completions in your current shell session:\n"
       "\n"
       "  {} completion fish | source\n"
       "\n"
       "To load completions for every new session, execute once:\n"
       "\n"
       "  {} completion fish > ~/.config/fish/completions/{}.fish"},
      {"powershell", PowerShellScript,
       "Generate the autocompletion script for PowerShell.\n"
       "\n"
       "To load completions in your current shell session:\n"
       "\n"
       "  {} completion powershell | Out-String | Invoke-Expression\n"
       "\n"
       "To load completions for every new session, add the output of the above command\n"
       "to your PowerShell profile."},
      {"zsh", ZshScript,
       "Generate the autocompletion script for the zsh shell.\n"
       "\n"
       "Completion must be enabled in your environment; if it is not yet, add this to\n"
       "~/.zshrc once:\n"
       "\n"
       "  autoload -U compinit; compinit\n"
       "\n"
       "To load completions in your current shell session:\n"
       "\n"
       "  source <({} completion zsh)\n"
       "\n"
       "To load completions for every new session, save the script as _{} in a folder\n"
       "of your $fpath, for instance:\n"
       "\n"
       "  mkdir -p ~/.zfunc && {} completion zsh > ~/.zfunc/_{}\n"
       "\n"
       "with \"fpath=(~/.zfunc $fpath)\" before compinit in ~/.zshrc. Start a new shell\n"
       "for this to take effect."},
  };
  return scripts;
}

}  // namespace kelvo::cli
