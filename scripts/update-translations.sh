#!/usr/bin/env bash
# Brings the command-line tools' translation files up to date with the texts in the code (Qt's
# lupdate from Debian's qt6-l10n-tools):
#   translations/velmora_zh_CN.ts  the texts written in English (tr(), translate()), in Chinese
#   translations/velmora_en.ts     the texts written in Chinese (trChinese()), in English
# New texts come in unfinished, texts gone from the code are dropped; translate the unfinished
# ones (in Qt Linguist or the file itself) before committing.
# With --check nothing is changed: the check fails, naming them, when a text of the code has no
# finished translation or a translation has no text any more (a test runs it).
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
[ -x "$lupdate" ] || lupdate=$(command -v lupdate)
check=false
[ "${1:-}" = "--check" ] && check=true

sources=(src tools)
# Each file takes the texts of one spelling only: the Chinese one reads trChinese() as the only
# translate(), and no other spelling (the names given instead occur nowhere).
declare -A options=(
  [zh_CN]=""
  [en]="-tr-function-alias translate=trChinese,tr=velmoraNoTr,qsTr=velmoraNoTr,qsTranslate=velmoraNoTr,QT_TR_NOOP=velmoraNoTr,QT_TRANSLATE_NOOP=velmoraNoTr,QT_TRANSLATE_NOOP3=velmoraNoTr,QT_TR_N_NOOP=velmoraNoTr,QT_TRANSLATE_N_NOOP=velmoraNoTr,Q_DECLARE_TR_FUNCTIONS=velmoraNoTr"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for language in zh_CN en; do
  ts=translations/velmora_$language.ts
  target=$ts
  if $check; then
    target=$work/velmora_$language.ts
    cp "$ts" "$target"
  fi
  # shellcheck disable=SC2086
  "$lupdate" -silent -locations none -target-language "$language" ${options[$language]} \
    $($check || echo -no-obsolete) "${sources[@]}" -ts "$target"
  if $check; then
    python3 - "$target" "$ts" <<'PY' || status=1
import sys
import xml.etree.ElementTree as ET
bad = []
for context in ET.parse(sys.argv[1]).getroot().iter('context'):
    name = context.findtext('name')
    for message in context.iter('message'):
        kind = message.find('translation').get('type')
        if kind in ('unfinished', 'vanished', 'obsolete'):
            what = 'no text in the code any more' if kind != 'unfinished' else 'not translated'
            bad.append('  %s (%s): %r' % (name, what, message.findtext('source')))
if bad:
    print('%s: %d text(s) to see to (scripts/update-translations.sh updates the file):' % (sys.argv[2], len(bad)))
    print('\n'.join(bad))
    sys.exit(1)
PY
  fi
done
exit $status
