# SPDX-License-Identifier: BSD-2-Clause
# Throughput against token length, from the data the benchmark writes.
# gnuplot -e "data='DIR/throughput.dat'; output='DIR/throughput.svg'" bench/throughput.gp
set terminal svg size 720,440 dynamic font "sans,12" background "white"
set output output
set title "Splitting escape-free lines, one delimiter (higher is better)"
set xlabel "token length (bytes)"
set ylabel "throughput (MB/s)"
set logscale xy
set xtics (1, 8, 64, 1024, 4096)
set key top left
set grid
plot data using 1:2 with linespoints lw 2 title "stresep (esc 0)", \
     data using 1:3 with linespoints lw 2 title "strsep", \
     data using 1:4 with linespoints lw 2 title "strtok\\_r", \
     data using 1:5 with linespoints lw 2 title "stresep, plain definition (escape set)", \
     data using 1:6 with linespoints lw 2 title "stresep (escape set, absent)"
