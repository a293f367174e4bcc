# Sourced by the benchmark scripts: join_geotopo SRC WORK copies the 117-page GeoTopo file to
# WORK/geo117.pdf and joins 18 copies of it into WORK/joined.pdf (2,106 pages), from which the
# scripts cut the page counts they measure.
join_geotopo() {
  local src="$1" work="$2" i=0
  cp "$src" "$work/geo117.pdf"
  set --
  while [ $i -lt 18 ]; do set -- "$@" "$work/geo117.pdf"; i=$((i + 1)); done
  qpdf --empty --pages "$@" -- "$work/joined.pdf"
}
