[playlist]
File1=/music/a.mp3
Title1=A
Length1=200
File2=b.ogg
NumberOfEntries=2
Version=2
