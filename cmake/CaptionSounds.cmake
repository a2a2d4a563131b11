# Makes the fourteen built-in caption sounds with ffmpeg: short two-note chimes of our own,
# each pair of notes different. Run as `cmake -DOUT=<dir> -P CaptionSounds.cmake`.
set(first  523 587 659 698 784 880 988 1047 1175 1319 440 494 392 349)
set(second 784 880 988 1047 1175 1319 1480 1568 1760 1976 659 740 587 523)
file(MAKE_DIRECTORY ${OUT})
foreach(i RANGE 13)
  list(GET first ${i} f1)
  list(GET second ${i} f2)
  if(i LESS 10)
    set(name rom0${i}.m4a)
  else()
    set(name rom${i}.m4a)
  endif()
  set(expr "0.35*sin(2*PI*if(lt(t\\,0.16)\\,${f1}\\,${f2})*t)*exp(-4*mod(t\\,0.16))")
  execute_process(
    COMMAND ffmpeg -hide_banner -loglevel error -y -f lavfi -i "aevalsrc=${expr}:s=48000:d=0.45"
      -c:a aac -b:a 64k ${OUT}/${name}.part.m4a
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not make ${name}")
  endif()
  file(RENAME ${OUT}/${name}.part.m4a ${OUT}/${name})
endforeach()
